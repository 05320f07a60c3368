// Faults while playing, in real graphs into the test sink: the file is cut short or its middle
// overwritten while the graph runs (the damaged frames come out silent and are reported, the
// rest as before, and the graph completes), two graphs play one file at once, two filters play
// two files in one process, and a storm of seeks meets a file that is being rewritten.
// Every test ends with no object of the module left (ModuleTest).
#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "graph_support.h"
#include "quillfen/ape_events.h"

namespace {

using graphtest::GraphEvent;
using graphtest::Reference;
using graphtest::SinkGraph;
using sinktest::SinkEvent;
using sinktest::SinkLog;

// Four seconds of stereo in frames of 8,192 blocks: 22 frames of about 20 KB.
const graphtest::WriterFormat kFormat = {2, 16, 44100, 4.0, 3990, 2000};
constexpr std::int32_t kBlocksPerFrame = 8192;

// Another program's change to the file while it plays: `bytes` at `offset`, or a cut there when
// `bytes` is empty. The file shares writing with the reader that plays it.
void Change(const std::wstring& path, std::size_t offset, const std::vector<std::uint8_t>& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h) << "error " << GetLastError();
    SetFilePointer(h, static_cast<LONG>(offset), nullptr, FILE_BEGIN);
    if (bytes.empty()) {
        EXPECT_TRUE(SetEndOfFile(h));
    } else {
        DWORD written = 0;
        EXPECT_TRUE(
            WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        EXPECT_EQ(bytes.size(), written);
    }
    CloseHandle(h);
}

class FaultTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        testsupport::ModuleTest::SetUp();
        fixture::WriterOptions options;
        options.blocksPerFrame = kBlocksPerFrame;
        m_bytes = graphtest::WriterBytes(kFormat, options);
        ASSERT_FALSE(m_bytes.empty());
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_path = graphtest::WriteTempFile(std::string(info->name()) + ".ape", m_bytes);
        ASSERT_FALSE(m_path.empty());
        m_ref = graphtest::DecodeReference(m_path);
        ASSERT_TRUE(m_ref.ok && m_ref.intact);
    }

    std::vector<std::uint8_t> m_bytes;
    std::wstring m_path;
    Reference m_ref;
};

std::size_t DamagedFrameCount(const std::vector<GraphEvent>& events) {
    return static_cast<std::size_t>(
        std::count_if(events.begin(), events.end(),
                      [](const GraphEvent& e) { return e.code == EC_APE_DAMAGED_FRAME; }));
}

// Plays the file with `change` made while the first sample is held downstream (the decoder
// has decoded that one sample and waits); the stream goes on to the file's end (the changed
// frames silent, and reported), the graph completes, and the first sample is the file's audio.
void PlayThroughAChange(SinkGraph& g, const Reference& ref, const std::function<void()>& change,
                        std::vector<GraphEvent>* events) {
    g.sink->SetHoldWhilePaused(true);
    ASSERT_EQ(S_OK, g.control->Pause());
    ASSERT_TRUE(g.sink->WaitUntilHolding(graphtest::kTimeoutMs));
    change();
    g.sink->SetHoldWhilePaused(false);
    ASSERT_EQ(S_OK, g.control->Run());
    *events = graphtest::EventsUntil(g.events.Get(), EC_COMPLETE, graphtest::kTimeoutMs);
    ASSERT_FALSE(events->empty());
    ASSERT_EQ(EC_COMPLETE, events->back().code);
    const SinkLog log = g.sink->Snapshot();
    EXPECT_EQ(1u, log.Count(SinkEvent::EndOfStream));
    const std::vector<std::uint8_t> played = log.SampleBytes();
    ASSERT_EQ(ref.pcm.size(), played.size()) << "every block of the file is delivered";
    const std::vector<SinkEvent> samples = log.Of(SinkEvent::Sample);
    ASSERT_FALSE(samples.empty());
    EXPECT_TRUE(std::equal(played.begin(),
                           played.begin() + static_cast<std::ptrdiff_t>(samples[0].length),
                           ref.pcm.begin()));
}

TEST_F(FaultTest, FileCutShortWhilePlaying) {
    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildSinkGraph(m_path, &g));
    std::vector<GraphEvent> events;
    PlayThroughAChange(
        g, m_ref, [this] { Change(m_path, m_bytes.size() / 3, {}); }, &events);
    // What lay past the cut is gone: those frames fail and come out silent.
    EXPECT_GE(DamagedFrameCount(events), 1u);
    const std::vector<std::uint8_t> played = g.sink->Snapshot().SampleBytes();
    const std::size_t tail = std::size_t{kBlocksPerFrame} * m_ref.bytesPerBlock;
    EXPECT_TRUE(std::all_of(played.end() - static_cast<std::ptrdiff_t>(tail), played.end(),
                            [](std::uint8_t b) { return b == 0; }));
}

TEST_F(FaultTest, MiddleOverwrittenWhilePlaying) {
    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildSinkGraph(m_path, &g));
    std::vector<GraphEvent> events;
    const std::size_t from = m_bytes.size() / 2;
    PlayThroughAChange(
        g, m_ref,
        [this, from] {
            Change(m_path, from, std::vector<std::uint8_t>(m_bytes.size() / 10, 0x5A));
        },
        &events);
    EXPECT_GE(DamagedFrameCount(events), 1u);
    // The frames behind the damage are found through the seek table and play as before.
    const std::vector<std::uint8_t> played = g.sink->Snapshot().SampleBytes();
    const std::size_t tail = std::size_t{3} * kBlocksPerFrame * m_ref.bytesPerBlock;
    EXPECT_TRUE(std::equal(played.end() - static_cast<std::ptrdiff_t>(tail), played.end(),
                           m_ref.pcm.end() - static_cast<std::ptrdiff_t>(tail)));
}

TEST_F(FaultTest, TwoGraphsPlayOneFileAtOnce) {
    SinkGraph first;
    SinkGraph second;
    ASSERT_TRUE(graphtest::BuildSinkGraph(m_path, &first));
    ASSERT_TRUE(graphtest::BuildSinkGraph(m_path, &second));
    ASSERT_EQ(S_OK, first.control->Run());
    ASSERT_EQ(S_OK, second.control->Run());
    for (SinkGraph* g : {&first, &second}) {
        ASSERT_TRUE(graphtest::WaitForEvent(g->events.Get(), EC_COMPLETE, graphtest::kTimeoutMs));
        const SinkLog log = g->sink->Snapshot();
        EXPECT_TRUE(log.SampleBytes() == m_ref.pcm);
        EXPECT_EQ(1u, log.Count(SinkEvent::EndOfStream));
    }
}

TEST_F(FaultTest, TwoFiltersPlayTwoFilesInOneProcess) {
    const std::wstring other =
        graphtest::MakeWriterFile({1, 8, 22050, 3.0, 3950, 4000}, "fault-other.ape");
    ASSERT_FALSE(other.empty());
    const Reference otherRef = graphtest::DecodeReference(other);
    ASSERT_TRUE(otherRef.ok && otherRef.intact);
    SinkGraph first;
    SinkGraph second;
    ASSERT_TRUE(graphtest::BuildSinkGraph(m_path, &first));
    ASSERT_TRUE(graphtest::BuildSinkGraph(other, &second));
    first.sink->SetReceiveDelay(2);
    second.sink->SetReceiveDelay(2);
    ASSERT_EQ(S_OK, first.control->Run());
    ASSERT_EQ(S_OK, second.control->Run());
    ASSERT_TRUE(graphtest::WaitForEvent(first.events.Get(), EC_COMPLETE, graphtest::kTimeoutMs));
    ASSERT_TRUE(graphtest::WaitForEvent(second.events.Get(), EC_COMPLETE, graphtest::kTimeoutMs));
    EXPECT_TRUE(first.sink->Snapshot().SampleBytes() == m_ref.pcm);
    EXPECT_TRUE(second.sink->Snapshot().SampleBytes() == otherRef.pcm);
}

TEST_F(FaultTest, SeekStormWhileTheFileIsRewritten) {
    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildSinkGraph(m_path, &g));
    const LONGLONG duration = static_cast<LONGLONG>(m_ref.lengthMs) * 10000;
    ASSERT_EQ(S_OK, g.control->Run());
    // A writer that damages stretches of the frames and puts them back, over and over.
    std::atomic<bool> stop{false};
    struct Writer {
        const std::wstring* path;
        std::atomic<bool>* stop;
        const std::vector<std::uint8_t>* original;
        static DWORD WINAPI Run(LPVOID p) {
            auto* w = static_cast<Writer*>(p);
            std::mt19937 random(5);
            const std::vector<std::uint8_t>& bytes = *w->original;
            while (!w->stop->load()) {
                const std::size_t at =
                    std::uniform_int_distribution<std::size_t>(200, bytes.size() - 4097)(random);
                const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(at);
                Change(*w->path, at,
                       std::vector<std::uint8_t>(4096, static_cast<std::uint8_t>(random())));
                Sleep(1);
                Change(*w->path, at, std::vector<std::uint8_t>(begin, begin + 4096));
            }
            return 0;
        }
    } writer{&m_path, &stop, &m_bytes};
    HANDLE thread = CreateThread(nullptr, 0, &Writer::Run, &writer, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    std::mt19937 random(9);
    graphtest::Bounded(120000, [&] {
        for (int i = 0; i < 150; i++) {
            LONGLONG position = std::uniform_int_distribution<LONGLONG>(0, duration)(random);
            EXPECT_EQ(S_OK, g.seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning,
                                                    nullptr, AM_SEEKING_NoPositioning));
            Sleep(std::uniform_int_distribution<DWORD>(0, 8)(random));
        }
    });
    stop = true;
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, graphtest::kTimeoutMs));
    CloseHandle(thread);
    EXPECT_GT(g.sink->Snapshot().Count(SinkEvent::BeginFlush), 100u);

    // The file is whole again: from the start, the stream is the file's audio once more.
    Change(m_path, 0, m_bytes);
    g.sink->Clear();
    LONGLONG zero = 0;
    ASSERT_EQ(S_OK, g.seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr,
                                            AM_SEEKING_NoPositioning));
    ASSERT_TRUE(g.sink->WaitFor(
        [](const SinkLog& l) {
            const std::size_t from = graphtest::AfterLast(l, SinkEvent::EndFlush);
            for (std::size_t k = from; from > 0 && k < l.events.size(); k++)
                if (l.events[k].kind == SinkEvent::EndOfStream)
                    return true;
            return false;
        },
        graphtest::kTimeoutMs));
    const SinkLog log = g.sink->Snapshot();
    EXPECT_TRUE(graphtest::CheckSegment(log, graphtest::AfterLast(log, SinkEvent::EndFlush), m_ref,
                                        0, 0, static_cast<std::uint32_t>(m_ref.totalBlocks)));
}

}  // namespace
