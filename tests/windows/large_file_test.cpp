// A file past 2 GiB in a real graph: a sparse writer file whose frames stand behind a hole of
// more than 2 GiB plays to the end into the test sink with the decoder's bytes, through the
// source and through the parser behind the system's reader, and a seek lands on its block,
// whatever the width of the module (the 32-bit one included).
#include <string>
#include <vector>

#include "graph_support.h"
#include "writer/lib/signal_generator.h"
#include "writer/lib/wav_file.h"

namespace {

using graphtest::Reference;
using graphtest::SinkGraph;
using sinktest::SinkEvent;
using sinktest::SinkLog;

class LargeFileTest : public testsupport::ModuleTest {};

TEST_F(LargeFileTest, AFilePast2GiBPlaysAndSeeks) {
    const fixture::Bytes pcm = fixture::GeneratePcm(fixture::Signal::Music, 2, 16, 2 * 44100, 8);
    const fixture::PcmAudio audio = fixture::ParseWav(fixture::BuildWav(2, 16, 44100, pcm));
    fixture::WriterOptions options;
    options.blocksPerFrame = 8192;
    options.gapBytes = (std::int64_t{5} << 29) + 123;  // the frames start past 2.5 GiB
    options.apeTag = {{"Title", "Far out"}};
    const std::wstring path = graphtest::TempFolder() + L"\\large.ape";
    const std::string narrow(path.begin(), path.end());
    std::int64_t size = 0;
    try {
        size = fixture::WriteApeFile(narrow, audio, options);
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    ASSERT_GT(size, std::int64_t{5} << 29);

    const Reference ref = graphtest::DecodeReference(path);
    ASSERT_TRUE(ref.ok && ref.intact) << "every frame decodes and passes its check";
    EXPECT_TRUE(ref.pcm == audio.data);
    {
        SinkGraph g;
        ASSERT_TRUE(graphtest::BuildSinkGraph(path, &g));
        ASSERT_EQ(S_OK, g.control->Run());
        ASSERT_TRUE(graphtest::WaitForEvent(g.events.Get(), EC_COMPLETE, graphtest::kTimeoutMs));
        EXPECT_TRUE(g.sink->Snapshot().SampleBytes() == ref.pcm);

        // A second into the file, from the stopped graph: the stream starts at its block.
        ASSERT_EQ(S_OK, graphtest::SetState(g.control.Get(), State_Stopped));
        g.sink->Clear();
        const LONGLONG start = 10000000;
        ASSERT_EQ(S_OK, graphtest::SeekTo(g.pinSeeking.Get(), start));
        ASSERT_EQ(S_OK, g.control->Run());
        ASSERT_TRUE(
            g.sink->WaitFor([](const SinkLog& l) { return l.Count(SinkEvent::EndOfStream) == 1; },
                            graphtest::kTimeoutMs));
        LONGLONG duration = 0;
        ASSERT_EQ(S_OK, g.pinSeeking->GetDuration(&duration));
        const std::uint32_t block = graphtest::BlockOfTime(start, duration, ref.totalBlocks);
        EXPECT_TRUE(graphtest::CheckSegment(g.sink->Snapshot(), 0, ref, block, start,
                                            static_cast<std::uint32_t>(ref.totalBlocks)));
    }
    {
        SinkGraph g;
        ASSERT_TRUE(graphtest::BuildParserSinkGraph(graphtest::FileReader(path).Get(), &g));
        ASSERT_EQ(S_OK, g.control->Run());
        ASSERT_TRUE(graphtest::WaitForEvent(g.events.Get(), EC_COMPLETE, graphtest::kTimeoutMs));
        EXPECT_TRUE(g.sink->Snapshot().SampleBytes() == ref.pcm);
    }
    DeleteFileW(path.c_str());
}

}  // namespace
