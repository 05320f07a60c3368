// Seeking through the graph's IMediaSeeking (and the pin's own) while stopped, paused and
// running: the next sample starts at the block the start time falls on, with the decoder's
// bytes from there; stop positions end the stream; rates, relative starts, refused flags
// and formats, and the duration before and after loading.
#include <string>
#include <vector>

#include "graph_support.h"

namespace {

using graphtest::Reference;
using graphtest::SinkGraph;
using sinktest::SinkEvent;
using sinktest::SinkLog;

// Checks what reaches the end of the stream after a seek. The graph tests end in a sink that logs
// flushes, segments, samples and the end of stream; a test seeks through the graph or the pin,
// waits until the log shows the new stream's end, and compares a snapshot with bytes decoded
// separately in SetUp. Times are in units of 100 ns and Block turns them into block numbers.
// Samples arrive while the test runs on, so the wait has to come before the snapshot, and Clear or
// a stricter wait has to keep an older stream's end from being taken for the new one.
class SeekingTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        m_path = testsupport::RealFixture("v3990-l3000-stereo16.ape");
        m_ref = graphtest::DecodeReference(m_path);
        // The comparisons rest on this reference, so a failed or damaged decode ends the test
        // here.
        ASSERT_TRUE(m_ref.ok && m_ref.intact);
        // Counted from the decoded bytes: with 4 bytes a block, 400 bytes are 100 blocks.
        m_total = static_cast<std::uint32_t>(m_ref.pcm.size() / m_ref.bytesPerBlock);
        // Milliseconds to units of 100 ns: 3550 ms become 35500000.
        m_duration = static_cast<LONGLONG>(m_ref.lengthMs) * 10000;
    }
    // Scales by the duration, which is in whole milliseconds, and the block count. The sample rate
    // plays no part, so results can differ slightly from time multiplied by rate.
    std::uint32_t Block(LONGLONG time) const {
        return graphtest::BlockOfTime(time, m_duration, m_ref.totalBlocks);
    }
    // After a seek: the stream since the last new segment starts at the block of `start`.
    ::testing::AssertionResult RestartedAt(const SinkLog& log, LONGLONG start,
                                           std::uint32_t end = 0) const {
        // An index one past the last new segment, so 0 can only mean that there was none.
        const std::size_t from = graphtest::AfterLast(log, SinkEvent::NewSegment);
        if (from == 0)
            return ::testing::AssertionFailure() << "no new segment";
        // An `end` left at 0 stands for the end of the file.
        return graphtest::CheckSegment(log, from, m_ref, Block(start), start,
                                       end == 0 ? m_total : end);
    }
    // Whether the stream begun by the last new segment has ended. Ends before that segment do not
    // count, but right after a seek, until the new segment is logged, the old end still satisfies
    // this. Tests that seek after an end therefore clear the log first or demand more than this.
    static bool Ended(const SinkLog& log) {
        const std::size_t from = graphtest::AfterLast(log, SinkEvent::NewSegment);
        for (std::size_t i = from; i < log.events.size(); i++)
            if (log.events[i].kind == SinkEvent::EndOfStream)
                return true;
        return false;
    }

    std::wstring m_path;
    Reference m_ref;
    std::uint32_t m_total = 0;
    LONGLONG m_duration = 0;
};

TEST_F(SeekingTest, WhileStoppedTheNextPauseStartsAtTheNewBlock) {
    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildSinkGraph(m_path, &g));
    // Forwards, back to the beginning and near the end of the 3.55 seconds, each after the round
    // before has played out.
    for (LONGLONG start : {LONGLONG{15000000}, LONGLONG{0}, LONGLONG{33000000}}) {
        SCOPED_TRACE(start);
        // Stopping comes before Clear, so that nothing of the previous round is logged after the
        // log is emptied.
        ASSERT_EQ(S_OK, graphtest::SetState(g.control.Get(), State_Stopped));
        g.sink->Clear();
        EXPECT_EQ(S_OK, graphtest::SeekTo(g.seeking.Get(), start));
        ASSERT_EQ(S_OK, graphtest::SetState(g.control.Get(), State_Running));
        ASSERT_TRUE(graphtest::WaitForEvent(g.events.Get(), EC_COMPLETE, graphtest::kTimeoutMs));
        SinkLog log = g.sink->Snapshot();
        EXPECT_EQ(0u, log.Count(SinkEvent::BeginFlush)) << "a stopped seek flushes nothing";
        // Exactly one: the seek only records the position, and running starts the stream once,
        // from there.
        EXPECT_EQ(1u, log.Count(SinkEvent::NewSegment));
        EXPECT_EQ(start, log.Of(SinkEvent::NewSegment).at(0).start);
        EXPECT_TRUE(RestartedAt(log, start));
    }
}

TEST_F(SeekingTest, WhilePausedWithTheThreadHeldDownstream) {
    // The sink holds samples while paused, as a renderer does: the streaming thread is
    // blocked in delivery when the seek comes, and the flush must free it.
    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildSinkGraph(m_path, &g));
    // Set before pausing, or the samples could pass the sink before it starts to hold.
    g.sink->SetHoldWhilePaused(true);
    ASSERT_EQ(S_OK, g.control->Pause());
    // Without this wait the seek might come before the thread is blocked, and the case would not
    // be tested.
    ASSERT_TRUE(g.sink->WaitUntilHolding(graphtest::kTimeoutMs));
    const LONGLONG start = 21000000;
    EXPECT_EQ(S_OK, graphtest::SeekTo(g.seeking.Get(), start));
    ASSERT_EQ(S_OK, graphtest::SetState(g.control.Get(), State_Running));
    ASSERT_TRUE(graphtest::WaitForEvent(g.events.Get(), EC_COMPLETE, graphtest::kTimeoutMs));
    SinkLog log = g.sink->Snapshot();
    EXPECT_GE(log.Count(SinkEvent::BeginFlush), 1u);
    // Each flush begun must also be ended, as a sink left flushing takes no more samples.
    EXPECT_EQ(log.Count(SinkEvent::BeginFlush), log.Count(SinkEvent::EndFlush));
    EXPECT_TRUE(RestartedAt(log, start));
}

TEST_F(SeekingTest, WhilePausedAfterTheEndRestartsTheStream) {
    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildSinkGraph(m_path, &g));
    ASSERT_EQ(S_OK, g.control->Pause());
    // This sink does not hold while paused, so the whole stream runs through to its end in the
    // paused state.
    ASSERT_TRUE(g.sink->WaitFor(Ended, graphtest::kTimeoutMs));
    for (LONGLONG start : {LONGLONG{5000000}, LONGLONG{30000000}, LONGLONG{0}}) {
        SCOPED_TRACE(start);
        EXPECT_EQ(S_OK, graphtest::SeekTo(g.seeking.Get(), start));
        ASSERT_TRUE(g.sink->WaitFor(
            [](const SinkLog& l) {
                // Ended alone would be true at once in the first round, whose log still holds the
                // stream from before the seek. A new segment after the last flush shows that the
                // end belongs to the restarted stream.
                return l.Count(SinkEvent::EndFlush) > 0 &&
                       graphtest::AfterLast(l, SinkEvent::NewSegment) >
                           graphtest::AfterLast(l, SinkEvent::EndFlush) &&
                       Ended(l);
            },
            graphtest::kTimeoutMs));
        SinkLog log = g.sink->Snapshot();
        EXPECT_TRUE(RestartedAt(log, start));
        // The stream has ended by now, so the next round starts from an empty log.
        g.sink->Clear();
    }
}

TEST_F(SeekingTest, WhileRunningTheNextSampleIsTheNewBlock) {
    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildSinkGraph(m_path, &g));
    g.sink->SetReceiveDelay(15);  // about a second for the whole file
    ASSERT_EQ(S_OK, graphtest::SetState(g.control.Get(), State_Running));
    // Five samples in, with the delay slowing the rest, the seek meets a stream that is still
    // being delivered.
    ASSERT_TRUE(g.sink->WaitFor([](const SinkLog& l) { return l.Count(SinkEvent::Sample) >= 5; },
                                graphtest::kTimeoutMs));
    const LONGLONG start = 27000000;
    EXPECT_EQ(S_OK, graphtest::SeekTo(g.seeking.Get(), start));
    ASSERT_TRUE(graphtest::WaitForEvent(g.events.Get(), EC_COMPLETE, graphtest::kTimeoutMs));
    ASSERT_TRUE(g.sink->WaitFor(Ended, graphtest::kTimeoutMs));
    SinkLog log = g.sink->Snapshot();
    EXPECT_GE(log.Count(SinkEvent::BeginFlush), 1u);
    // The last segment, not the first: the one for the original start is in the log as well.
    EXPECT_EQ(start, log.Of(SinkEvent::NewSegment).back().start);
    EXPECT_TRUE(RestartedAt(log, start));
}

TEST_F(SeekingTest, StartAndStopPlayOnlyTheBlocksBetween) {
    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildSinkGraph(m_path, &g));
    struct Case {
        LONGLONG start;
        LONGLONG stop;
    };
    // The stop is exclusive. 4644 is 0.4644 ms, about 20 blocks at 44100 a second, so the stream
    // has to end inside what would be its first sample. Equal start and stop select no block.
    const Case cases[] = {
        {5000000, 15000000},              // inside the file
        {0, 4644},                        // less than one sample's worth
        {30000000, graphtest::kMaxTime},  // open stop: to the end
        {10000000, 10000000},             // nothing between
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        SCOPED_TRACE(c.stop);
        ASSERT_EQ(S_OK, graphtest::SetState(g.control.Get(), State_Stopped));
        g.sink->Clear();
        // SetPositions takes pointers to values it may write to, so it gets copies of the constant
        // case.
        LONGLONG start = c.start;
        LONGLONG stop = c.stop;
        EXPECT_EQ(S_OK, g.pinSeeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                                   AM_SEEKING_AbsolutePositioning));
        LONGLONG gotStart = 0;
        LONGLONG gotStop = 0;
        EXPECT_EQ(S_OK, g.pinSeeking->GetPositions(&gotStart, &gotStop));
        // The positions come back as they were set, not rounded to the time of a block.
        EXPECT_EQ(c.start, gotStart);
        EXPECT_EQ(c.stop, gotStop);
        ASSERT_EQ(S_OK, graphtest::SetState(g.control.Get(), State_Paused));
        ASSERT_TRUE(g.sink->WaitFor(Ended, graphtest::kTimeoutMs));
        SinkLog log = g.sink->Snapshot();
        const SinkEvent segment = log.Of(SinkEvent::NewSegment).at(0);
        EXPECT_EQ(c.start, segment.start);
        EXPECT_EQ(c.stop, segment.stop);
        // A stop at or past the duration means the last block: the open stop gives m_total, while
        // 15000000 goes through Block.
        const std::uint32_t end = c.stop >= m_duration ? m_total : Block(c.stop);
        // Holds for equal start and stop, which fall on the same block. Even then one end of
        // stream must arrive, or the graph would never complete.
        if (end <= Block(c.start)) {
            EXPECT_EQ(0u, log.Count(SinkEvent::Sample));
            EXPECT_EQ(1u, log.Count(SinkEvent::EndOfStream));
        } else {
            // The log was cleared while stopped and holds one stream, so the check can begin at
            // index 0.
            EXPECT_TRUE(graphtest::CheckSegment(log, 0, m_ref, Block(c.start), c.start, end));
        }
    }
}

TEST_F(SeekingTest, StartAndStopTogetherRestartTheStreamTwice) {
    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildSinkGraph(m_path, &g));
    ASSERT_EQ(S_OK, g.control->Pause());
    ASSERT_TRUE(g.sink->WaitFor(Ended, graphtest::kTimeoutMs));
    // Drops the first stream, so that the flush counts below belong to the one SetPositions call.
    g.sink->Clear();
    LONGLONG start = 8000000;
    LONGLONG stop = 25000000;
    // The stop first, then the start: two restarts, the last one from the new start.
    EXPECT_EQ(S_OK, g.pinSeeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                               AM_SEEKING_AbsolutePositioning));
    // The first restart may be overtaken by the second before it reaches its end.
    ASSERT_TRUE(g.sink->WaitFor(
        [](const SinkLog& l) {
            // Waiting for the second flush keeps the first restart's end from passing as the final
            // one.
            return l.Count(SinkEvent::EndFlush) == 2 &&
                   graphtest::AfterLast(l, SinkEvent::NewSegment) >
                       graphtest::AfterLast(l, SinkEvent::EndFlush) &&
                   Ended(l);
        },
        graphtest::kTimeoutMs));
    SinkLog log = g.sink->Snapshot();
    EXPECT_EQ(2u, log.Count(SinkEvent::BeginFlush));
    const std::vector<SinkEvent> segments = log.Of(SinkEvent::NewSegment);
    // One or two segments are right: the first restart can be overtaken before it announces its
    // segment. Only the last one is compared.
    ASSERT_GE(segments.size(), 1u);
    EXPECT_EQ(stop, segments.back().stop);
    EXPECT_EQ(start, segments.back().start);
    EXPECT_TRUE(RestartedAt(log, start, Block(stop)));
}

TEST_F(SeekingTest, StopChangedWhileStreamingEndsTheStreamThere) {
    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildSinkGraph(m_path, &g));
    g.sink->SetReceiveDelay(15);
    ASSERT_EQ(S_OK, graphtest::SetState(g.control.Get(), State_Running));
    // Three samples are delivered, so the stop changes while the stream is under way and still
    // short of it.
    ASSERT_TRUE(g.sink->WaitFor([](const SinkLog& l) { return l.Count(SinkEvent::Sample) >= 3; },
                                graphtest::kTimeoutMs));
    LONGLONG stop = 30000000;
    // The null start with NoPositioning leaves the start alone; only the stop is set.
    EXPECT_EQ(S_OK, g.pinSeeking->SetPositions(nullptr, AM_SEEKING_NoPositioning, &stop,
                                               AM_SEEKING_AbsolutePositioning));
    ASSERT_TRUE(g.sink->WaitFor(Ended, graphtest::kTimeoutMs));
    SinkLog log = g.sink->Snapshot();
    // The changed stop reaches the sink in a new segment, so the last segment has to carry it.
    EXPECT_EQ(stop, log.Of(SinkEvent::NewSegment).back().stop);
    // The last sample ends at the block of the stop, and nothing follows the end.
    const std::vector<SinkEvent> samples = log.Of(SinkEvent::Sample);
    ASSERT_FALSE(samples.empty());
    // Block finds the stop's block from the duration, while the sample's time is checked against
    // that block at the sample rate.
    EXPECT_TRUE(graphtest::IsTimeOfBlock(samples.back().stop, Block(stop), m_ref.sampleRate))
        << samples.back().stop;
    EXPECT_EQ(SinkEvent::EndOfStream, log.events.back().kind);
}

TEST_F(SeekingTest, RateTravelsInTheSegmentAndLeavesTheSamplesAlone) {
    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildSinkGraph(m_path, &g));
    ASSERT_EQ(S_OK, g.control->Pause());
    // The first of three ends. The log is not cleared in this test, so each later wait counts one
    // end more.
    ASSERT_TRUE(g.sink->WaitFor(Ended, graphtest::kTimeoutMs));
    EXPECT_EQ(S_OK, g.pinSeeking->SetRate(2.0));
    double rate = 0;
    EXPECT_EQ(S_OK, g.pinSeeking->GetRate(&rate));
    EXPECT_EQ(2.0, rate);
    // Restarted from where the stream stood (its end): a new segment at rate 2, then the end.
    ASSERT_TRUE(
        g.sink->WaitFor([](const SinkLog& l) { return l.Count(SinkEvent::EndOfStream) == 2; },
                        graphtest::kTimeoutMs));
    // Sent only after the second end, so that the restart for the rate and the one for the seek
    // stay apart in the log.
    EXPECT_EQ(S_OK, graphtest::SeekTo(g.pinSeeking.Get(), 0));
    ASSERT_TRUE(
        g.sink->WaitFor([](const SinkLog& l) { return l.Count(SinkEvent::EndOfStream) == 3; },
                        graphtest::kTimeoutMs));
    SinkLog log = g.sink->Snapshot();
    const std::vector<SinkEvent> segments = log.Of(SinkEvent::NewSegment);
    // One segment each for the pause, the rate change and the seek.
    ASSERT_EQ(3u, segments.size());
    EXPECT_EQ(1.0, segments[0].rate);
    EXPECT_EQ(2.0, segments[1].rate);
    EXPECT_EQ(2.0, segments[2].rate);
    // The samples are checked just as at rate 1: their bytes and times are not scaled by the rate.
    EXPECT_TRUE(RestartedAt(log, 0));
}

TEST_F(SeekingTest, RelativeStartOfZeroReturnsToTheSegmentStart) {
    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildSinkGraph(m_path, &g));
    const LONGLONG start = 12000000;
    EXPECT_EQ(S_OK, graphtest::SeekTo(g.pinSeeking.Get(), start));
    ASSERT_EQ(S_OK, g.control->Pause());
    ASSERT_TRUE(g.sink->WaitFor(Ended, graphtest::kTimeoutMs));
    // Needed because the old stream has ended, and the wait below would otherwise succeed at once.
    g.sink->Clear();
    LONGLONG zero = 0;
    // The stream stands at its end here. Were zero counted from there, nothing would play; counted
    // from the segment's start, it replays from 12000000.
    EXPECT_EQ(S_OK, g.pinSeeking->SetPositions(&zero, AM_SEEKING_RelativePositioning, nullptr,
                                               AM_SEEKING_NoPositioning));
    ASSERT_TRUE(g.sink->WaitFor(Ended, graphtest::kTimeoutMs));
    SinkLog log = g.sink->Snapshot();
    EXPECT_EQ(1u, log.Count(SinkEvent::BeginFlush));
    EXPECT_TRUE(RestartedAt(log, start));
}

TEST_F(SeekingTest, StartsBelowZeroOrPastTheEnd) {
    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildSinkGraph(m_path, &g));
    // Below 0: block 0, stamped from the negative start.
    EXPECT_EQ(S_OK, graphtest::SeekTo(g.pinSeeking.Get(), -5000000));
    ASSERT_EQ(S_OK, g.control->Pause());
    ASSERT_TRUE(g.sink->WaitFor(Ended, graphtest::kTimeoutMs));
    SinkLog log = g.sink->Snapshot();
    // The first sample holds block 0 but is stamped -5000000, so the data is limited to the file
    // while the times follow the requested start.
    EXPECT_TRUE(graphtest::CheckSegment(log, 0, m_ref, 0, -5000000, m_total));
    // Far past the end: no sample, one end of stream.
    g.sink->Clear();
    // Large enough that multiplying it by a block count would overflow 64 bits, so the mapping to
    // a block has to cope with more than a time just after the end.
    EXPECT_EQ(S_OK, graphtest::SeekTo(g.pinSeeking.Get(), 0x7000000000000000LL));
    ASSERT_TRUE(g.sink->WaitFor(Ended, graphtest::kTimeoutMs));
    log = g.sink->Snapshot();
    EXPECT_EQ(0u, log.Count(SinkEvent::Sample));
}

TEST_F(SeekingTest, FileShorterThanAMillisecondSeeksToBlockZero) {
    // Twenty blocks: the length rounds to 0 ms, so the duration is 0 and gives no scale.
    const std::wstring path =
        graphtest::MakeWriterFile({2, 16, 44100, 20.0 / 44100, 3990, 2000}, "tiny.ape");
    ASSERT_FALSE(path.empty());
    Reference ref = graphtest::DecodeReference(path);
    ASSERT_TRUE(ref.ok && ref.intact);
    // 20 / 44100 s is about 0.45 ms. The test is pointless with any other length, hence the
    // assertion.
    ASSERT_EQ(0, ref.lengthMs);
    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildSinkGraph(path, &g));
    // Starts at -1, so that a 0 can only have been written by the call.
    LONGLONG duration = -1;
    EXPECT_EQ(S_OK, g.pinSeeking->GetDuration(&duration));
    EXPECT_EQ(0, duration);
    // 100 ms lies far beyond these 20 blocks, yet with a duration of 0 the start maps to block 0
    // and all of them play, stamped from 1000000.
    EXPECT_EQ(S_OK, graphtest::SeekTo(g.pinSeeking.Get(), 1000000));
    ASSERT_EQ(S_OK, g.control->Pause());
    ASSERT_TRUE(g.sink->WaitFor(Ended, graphtest::kTimeoutMs));
    EXPECT_TRUE(
        graphtest::CheckSegment(g.sink->Snapshot(), 0, ref, 0, 1000000,
                                static_cast<std::uint32_t>(ref.pcm.size() / ref.bytesPerBlock)));
}

TEST_F(SeekingTest, RefusedFlagsAndFormatsChangeNothing) {
    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildSinkGraph(m_path, &g));
    IMediaSeeking* s = g.pinSeeking.Get();
    LONGLONG start = 7000000;
    LONGLONG stop = 20000000;
    // The positions that every refused call below has to leave in place.
    ASSERT_EQ(S_OK, s->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                    AM_SEEKING_AbsolutePositioning));
    // Both differ from the positions set above, so a refused call that applied even one of them
    // would show.
    LONGLONG a = 1;
    LONGLONG b = 2;
    struct Case {
        LONGLONG* current;
        DWORD currentFlags;
        LONGLONG* stop;
        DWORD stopFlags;
        HRESULT expected;
    };
    // In the first two cases only the stop's flags are bad, so the valid start must not be applied
    // before the stop is checked. An incremental start is refused, though an incremental stop is
    // accepted further down. The last two ask for a position without giving one.
    const Case cases[] = {
        {&a, AM_SEEKING_AbsolutePositioning, &b,
         AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame, E_INVALIDARG},
        {&a, AM_SEEKING_AbsolutePositioning, &b,
         AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, E_INVALIDARG},
        {&a, AM_SEEKING_IncrementalPositioning, nullptr, 0, E_INVALIDARG},
        {nullptr, AM_SEEKING_AbsolutePositioning, nullptr, 0, E_POINTER},
        {nullptr, 0, nullptr, AM_SEEKING_AbsolutePositioning, E_POINTER},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, s->SetPositions(c.current, c.currentFlags, c.stop, c.stopFlags));
        LONGLONG gotStart = 0;
        LONGLONG gotStop = 0;
        EXPECT_EQ(S_OK, s->GetPositions(&gotStart, &gotStop));
        EXPECT_EQ(start, gotStart);
        EXPECT_EQ(stop, gotStop);
    }
    // The same bits among the current flags are ignored.
    a = start;
    // The start is set to the value it already has, so it is still 7000000 for the sum below.
    EXPECT_EQ(S_OK, s->SetPositions(&a,
                                    AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame |
                                        AM_SEEKING_ReturnTime,
                                    nullptr, 0));
    // Incremental stop counts from the new start.
    b = 1000000;
    // Expected is 7000000 + 1000000 = 8000000; counting from the old stop of 20000000 would give
    // 21000000.
    EXPECT_EQ(S_OK, s->SetPositions(nullptr, 0, &b, AM_SEEKING_IncrementalPositioning));
    LONGLONG gotStop = 0;
    EXPECT_EQ(S_OK, s->GetStopPosition(&gotStop));
    EXPECT_EQ(start + 1000000, gotStop);

    EXPECT_EQ(S_OK, s->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME));
    for (const GUID* format :
         {&TIME_FORMAT_FRAME, &TIME_FORMAT_SAMPLE, &TIME_FORMAT_BYTE, &TIME_FORMAT_FIELD}) {
        EXPECT_EQ(E_INVALIDARG, s->SetTimeFormat(format));
        // S_FALSE is a success code, so a caller testing with SUCCEEDED would take the format as
        // supported.
        EXPECT_EQ(S_FALSE, s->IsFormatSupported(format));
        LONGLONG out = 0;
        EXPECT_EQ(E_INVALIDARG, s->ConvertTimeFormat(&out, format, 5, nullptr));
    }
    LONGLONG current = 0;
    EXPECT_EQ(E_NOTIMPL, s->GetCurrentPosition(&current));
    DWORD caps = 0;
    EXPECT_EQ(S_OK, s->GetCapabilities(&caps));
    EXPECT_EQ(0x37u, caps);
}

TEST_F(SeekingTest, DurationBeforeAndAfterLoading) {
    testsupport::ComPtr<IBaseFilter> filter;
    // No file is loaded yet; the values up to Load are those of an empty filter.
    ASSERT_EQ(S_OK, testsupport::CreateFilterFromModule(&filter));
    testsupport::ComPtr<IPin> pin = testsupport::OutputPin(filter.Get());
    ASSERT_TRUE(pin);
    testsupport::ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(S_OK, pin.As(IID_IMediaSeeking, &seeking));
    LONGLONG value = 0;
    EXPECT_EQ(S_OK, seeking->GetDuration(&value));
    // Before loading, the duration is the largest time and not 0.
    EXPECT_EQ(graphtest::kMaxTime, value);
    EXPECT_EQ(S_OK, seeking->GetStopPosition(&value));
    EXPECT_EQ(graphtest::kMaxTime, value);
    // Before a file: the start is recorded, but nothing can move.
    LONGLONG start = 10000000;
    // S_FALSE, not an error: the call is accepted but has no stream to move.
    EXPECT_EQ(S_FALSE, seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, 0));
    EXPECT_EQ(S_OK, seeking->SetRate(1.0));

    testsupport::ComPtr<IFileSourceFilter> source;
    ASSERT_EQ(S_OK, filter.As(IID_IFileSourceFilter, &source));
    ASSERT_EQ(S_OK, source->Load(m_path.c_str(), nullptr));
    EXPECT_EQ(S_OK, seeking->GetDuration(&value));
    EXPECT_EQ(m_duration, value);
    // The literal checks the value on its own, as m_duration comes from the reference decode: 3550
    // ms times 10000.
    EXPECT_EQ(35500000, value);
    EXPECT_EQ(S_OK, seeking->GetStopPosition(&value));
    EXPECT_EQ(graphtest::kMaxTime, value) << "opening a file leaves the stop alone";
    // Both start at -1 so that the values read must have been written, the 0 above all.
    LONGLONG earliest = -1;
    LONGLONG latest = -1;
    EXPECT_EQ(S_OK, seeking->GetAvailable(&earliest, &latest));
    EXPECT_EQ(0, earliest);
    EXPECT_EQ(m_duration, latest);
}

TEST_F(SeekingTest, SeekingReferencesAreTheFilters) {
    testsupport::ComPtr<IBaseFilter> filter = testsupport::LoadedFilter(m_path);
    ASSERT_TRUE(filter);
    testsupport::ComPtr<IPin> pin = testsupport::OutputPin(filter.Get());
    ASSERT_TRUE(pin);
    // The filter's count, as AddRef and Release report it.
    auto filterCount = [&filter] {
        // The pair leaves the count as it was, and Release returns what remains after it.
        filter->AddRef();
        return filter->Release();
    };
    // Includes the references held by the pointers above, so only differences from it are
    // compared.
    const ULONG before = filterCount();
    testsupport::ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(S_OK, pin.As(IID_IMediaSeeking, &seeking));
    EXPECT_EQ(before + 1, filterCount()) << "IMediaSeeking holds a reference on the filter";
    // AddRef on the seeking interface returns the filter's own count: one held by `seeking` and
    // one from this call.
    EXPECT_EQ(before + 2, seeking->AddRef());
    EXPECT_EQ(before + 1, seeking->Release());
    seeking.Reset();
    // Back to the starting count, so the interface gave up exactly the reference it took.
    EXPECT_EQ(before, filterCount());
}

}  // namespace
