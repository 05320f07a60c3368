// Streaming through the system's filter graph manager into the test sink: every real file and
// writer files of several formats play to the end, and what reaches the sink (bytes, sizes,
// counts, time stamps, discontinuity marks, one end of stream) is what the decoder delivers.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "graph_support.h"
#include "quillfen/ape_events.h"

namespace {

using graphtest::Reference;
using graphtest::SinkGraph;
using sinktest::SinkEvent;
using sinktest::SinkLog;

class StreamingTest : public testsupport::ModuleTest {};

// Plays a file from stop to its end and checks everything the sink saw. Unless `intact` is
// false, every frame of the file must pass its check. A `lengthMs` of 0 or more is the
// duration its maker recorded.
void PlayAndCheck(const std::wstring& path, std::int64_t expectedBlocks, bool intact = true,
                  std::int64_t lengthMs = -1) {
    Reference ref = graphtest::DecodeReference(path);
    ASSERT_TRUE(ref.ok) << "the codec cannot open the file";
    ASSERT_EQ(intact, ref.intact) << (intact ? "a frame fails" : "no frame fails");
    ASSERT_EQ(expectedBlocks * ref.bytesPerBlock, static_cast<std::int64_t>(ref.pcm.size()));
    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildSinkGraph(path, &g));

    // The offered format and the buffers asked for.
    WAVEFORMATEX format = {};
    ASSERT_TRUE(g.sink->ConnectedFormat(&format));
    EXPECT_EQ(WAVE_FORMAT_PCM, format.wFormatTag);
    EXPECT_EQ(ref.channels, format.nChannels);
    EXPECT_EQ(ref.bits, format.wBitsPerSample);
    EXPECT_EQ(static_cast<DWORD>(ref.sampleRate), format.nSamplesPerSec);
    EXPECT_EQ(static_cast<DWORD>(ref.bits / 8 * ref.channels * ref.sampleRate),
              format.nAvgBytesPerSec);
    ALLOCATOR_PROPERTIES props = {};
    ASSERT_TRUE(g.sink->AllocatorProperties(&props));
    const long bufferBytes = ref.channels * 4096;
    EXPECT_GE(props.cbBuffer, bufferBytes);
    long buffers =
        static_cast<long>(static_cast<std::uint32_t>(ref.bits * ref.sampleRate * ref.channels) /
                          static_cast<std::uint32_t>(bufferBytes * 8));
    EXPECT_EQ(buffers < 1 ? 1 : buffers, props.cBuffers);

    LONGLONG duration = 0;
    EXPECT_EQ(S_OK, g.seeking->GetDuration(&duration));
    EXPECT_EQ(static_cast<LONGLONG>(ref.lengthMs) * 10000, duration);
    if (lengthMs >= 0) {
        EXPECT_EQ(lengthMs * 10000, duration);
    }

    ASSERT_EQ(S_OK, graphtest::SetState(g.control.Get(), State_Running));
    const std::vector<graphtest::GraphEvent> events =
        graphtest::EventsUntil(g.events.Get(), EC_COMPLETE, graphtest::kTimeoutMs);
    ASSERT_FALSE(events.empty());
    ASSERT_EQ(EC_COMPLETE, events.back().code);
    // The graph hears of damaged frames exactly when the decoder finds some.
    const auto damaged = std::count_if(
        events.begin(), events.end(),
        [](const graphtest::GraphEvent& e) { return e.code == EC_APE_DAMAGED_FRAME; });
    EXPECT_EQ(intact, damaged == 0) << damaged << " damaged-frame events";
    SinkLog log = g.sink->Snapshot();

    // One new segment first, from 0 to the open stop at rate 1.
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(SinkEvent::NewSegment, log.events[0].kind);
    EXPECT_EQ(0, log.events[0].start);
    EXPECT_EQ(0x3FFFFFFFFFFFFFFFLL, log.events[0].stop);
    EXPECT_EQ(1.0, log.events[0].rate);
    EXPECT_EQ(1u, log.Count(SinkEvent::NewSegment));
    EXPECT_EQ(0u, log.Count(SinkEvent::BeginFlush));
    for (const SinkEvent& e : log.Of(SinkEvent::Sample)) EXPECT_EQ(bufferBytes, e.bufferSize);
    EXPECT_TRUE(graphtest::CheckSegment(
        log, 0, ref, 0, 0, static_cast<std::uint32_t>(ref.pcm.size() / ref.bytesPerBlock)));
    EXPECT_EQ(ref.pcm, log.SampleBytes());
    g.Release();
}

TEST_F(StreamingTest, RealFilesPlayToTheEndWithTheDecodersBytes) {
    // The blocks and the lengths in milliseconds that the files' makers recorded.
    const struct {
        const char* name;
        std::int64_t blocks, lengthMs;
    } files[] = {
        {"v3990-l3000-stereo16.ape", 156556, 3550},
        {"v3990-l3000-stereo16-apetag-id3v1.ape", 156556, 3550},
        {"v3990-l3000-stereo16-id3v2.ape", 156556, 3550},
        {"v3990-l5000-stereo16.ape", 93624, 2122},
        {"v3990-l2000-mono24-48k.ape", 240000, 5000},
        {"v3990-l2000-mono8-22k.ape", 7119, 322},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        PlayAndCheck(testsupport::RealFixture(f.name), f.blocks, true, f.lengthMs);
    }
}

// A writer file with an APE tag and then an ID3v1 tag plays the audio of the same file without
// the ID3v1 tag: as long, and to the last byte the same.
TEST_F(StreamingTest, AnId3v1TagAfterTheApeTagLeavesTheAudioAsItIs) {
    const graphtest::WriterFormat format = {2, 16, 44100, 0.5, 3990, 2000};
    const std::wstring both =
        graphtest::MakeWriterFile(format, "tags-both.ape", graphtest::ApeTagThenId3v1(true));
    const std::wstring apeOnly =
        graphtest::MakeWriterFile(format, "tags-ape.ape", graphtest::ApeTagThenId3v1(false));
    ASSERT_FALSE(both.empty() || apeOnly.empty());
    PlayAndCheck(both, 22050);
    PlayAndCheck(apeOnly, 22050);
    EXPECT_EQ(graphtest::DecodeReference(apeOnly).pcm, graphtest::DecodeReference(both).pcm);
}

TEST_F(StreamingTest, HeaderOnlyFileEndsAtOnceWithoutSamples) {
    // It opens for its information, but there is no audio: end of stream and EC_COMPLETE.
    const std::wstring path = testsupport::RealFixture("v3960-l2000-header-only.ape");
    Reference ref = graphtest::DecodeReference(path);
    ASSERT_TRUE(ref.ok) << "the codec does not open this file";
    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildSinkGraph(path, &g));
    ASSERT_EQ(S_OK, graphtest::SetState(g.control.Get(), State_Running));
    ASSERT_TRUE(graphtest::WaitForEvent(g.events.Get(), EC_COMPLETE, graphtest::kTimeoutMs));
    SinkLog log = g.sink->Snapshot();
    EXPECT_EQ(ref.pcm, log.SampleBytes());
    EXPECT_EQ(1u, log.Count(SinkEvent::EndOfStream));
}

TEST_F(StreamingTest, ALegacyFileWhoseFramesAllFailPlaysItsWholeLengthInSilence) {
    // Every frame of this version-3900 file fails (it holds no audio data); each comes out as
    // silence, so that the stream still lasts as long as the file says.
    const std::wstring path = testsupport::RealFixture("v3900-l4000-header-only.ape");
    Reference ref = graphtest::DecodeReference(path);
    ASSERT_TRUE(ref.ok);
    EXPECT_EQ(std::vector<std::uint8_t>(ref.pcm.size(), 0), ref.pcm);
    PlayAndCheck(path, 689262, false);
}

TEST_F(StreamingTest, WriterFilesOfSeveralFormatsPlayToTheEnd) {
    const graphtest::WriterFormat formats[] = {
        {2, 16, 44100, 2.5, 3990, 2000},  // 2048 blocks a sample, 21 buffers
        {1, 8, 8000, 3.0, 3990, 1000},    // one buffer of 4096 bytes
        {2, 24, 48000, 2.0, 3990, 3000},  // 1365 blocks a sample, 2 bytes unused
        {1, 16, 22050, 1.5, 3950, 4000}, {2, 16, 32000, 1.0, 3990, 5000},
        {2, 8, 11025, 1.2, 3930, 2000},
    };
    for (const graphtest::WriterFormat& f : formats) {
        const std::string name = graphtest::Describe(f);
        SCOPED_TRACE(name);
        const std::wstring path = graphtest::MakeWriterFile(f, name + ".ape");
        ASSERT_FALSE(path.empty());
        PlayAndCheck(path, std::llround(f.seconds * f.sampleRate));
    }
}

TEST_F(StreamingTest, PausingFromStopStreamsAndMarksTheFirstSample) {
    const std::wstring path = testsupport::RealFixture("v3990-l3000-stereo16.ape");
    Reference ref = graphtest::DecodeReference(path);
    ASSERT_TRUE(ref.ok && ref.intact);
    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildSinkGraph(path, &g));
    const std::uint32_t total = static_cast<std::uint32_t>(ref.pcm.size() / ref.bytesPerBlock);

    // Twice: each stop-to-pause starts the stream again from where the decoder stands.
    ASSERT_EQ(S_OK, graphtest::SetState(g.control.Get(), State_Paused));
    ASSERT_TRUE(
        g.sink->WaitFor([](const SinkLog& l) { return l.Count(SinkEvent::EndOfStream) == 1; },
                        graphtest::kTimeoutMs));
    SinkLog log = g.sink->Snapshot();
    EXPECT_TRUE(graphtest::CheckSegment(log, 0, ref, 0, 0, total));

    ASSERT_EQ(S_OK, graphtest::SetState(g.control.Get(), State_Stopped));
    // Back to the start, then pause again: a new segment and a marked first sample.
    EXPECT_EQ(S_OK, graphtest::SeekTo(g.pinSeeking.Get(), 0));
    g.sink->Clear();
    ASSERT_EQ(S_OK, graphtest::SetState(g.control.Get(), State_Paused));
    ASSERT_TRUE(
        g.sink->WaitFor([](const SinkLog& l) { return l.Count(SinkEvent::EndOfStream) == 1; },
                        graphtest::kTimeoutMs));
    log = g.sink->Snapshot();
    EXPECT_EQ(0u, log.Count(SinkEvent::BeginFlush));
    EXPECT_EQ(SinkEvent::NewSegment, log.events.at(0).kind);
    EXPECT_TRUE(graphtest::CheckSegment(log, 0, ref, 0, 0, total));
}

TEST_F(StreamingTest, LinkFilePlaysItsRangeAndSeeksWithinIt) {
    // An image of 132,300 blocks (3 s) and a link to blocks 30,000 to 100,000 of it.
    const std::wstring link = graphtest::MakeLinkedImage(
        {2, 16, 44100, 3.0, 3990, 2000}, "link-image.ape", "range.apl", 30000, 100000);
    ASSERT_FALSE(link.empty());
    Reference ref = graphtest::DecodeReference(link);
    ASSERT_TRUE(ref.ok && ref.intact);
    ASSERT_EQ(std::size_t{70000} * ref.bytesPerBlock, ref.pcm.size());
    ASSERT_EQ(70000, ref.totalBlocks);

    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildSinkGraph(link, &g));
    LONGLONG duration = 0;
    EXPECT_EQ(S_OK, g.seeking->GetDuration(&duration));
    EXPECT_EQ(15870000, duration) << "the range's 70,000 blocks at 44,100 Hz: 1,587 ms";
    ASSERT_EQ(S_OK, graphtest::SetState(g.control.Get(), State_Running));
    ASSERT_TRUE(graphtest::WaitForEvent(g.events.Get(), EC_COMPLETE, graphtest::kTimeoutMs));
    EXPECT_TRUE(graphtest::CheckSegment(g.sink->Snapshot(), 0, ref, 0, 0, 70000));

    // One second in: about block 44,100 of the range, by the range's own proportions, and
    // the stream ends at the range's end, where the shown duration ends.
    ASSERT_EQ(S_OK, graphtest::SetState(g.control.Get(), State_Stopped));
    g.sink->Clear();
    const LONGLONG start = 10000000;
    EXPECT_EQ(S_OK, graphtest::SeekTo(g.seeking.Get(), start));
    const std::uint32_t block = graphtest::BlockOfTime(start, duration, 70000);
    EXPECT_NEAR(44100.0, block, 50.0);
    ASSERT_EQ(S_OK, graphtest::SetState(g.control.Get(), State_Running));
    ASSERT_TRUE(graphtest::WaitForEvent(g.events.Get(), EC_COMPLETE, graphtest::kTimeoutMs));
    EXPECT_TRUE(graphtest::CheckSegment(g.sink->Snapshot(), 0, ref, block, start, 70000));
}

}  // namespace
