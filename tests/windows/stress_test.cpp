// Streaming under pressure: many seeks while the thread streams at full speed, and a few
// hundred state changes and seeks in quick alternation, bounded in time; afterwards the
// graph still plays correctly and releasing it leaves no object of the module alive.
#include <cstdio>
#include <random>

#include "graph_support.h"

namespace {

using graphtest::Reference;
using graphtest::SinkGraph;
using sinktest::SinkEvent;
using sinktest::SinkLog;

// Drives a sink graph while samples stream into it, then judges the outcome from the sink's event
// log. One test seeks repeatedly in a paused graph and compares the first sample after each flush
// with a reference decode, by mark, time stamp and bytes. The other issues random state changes,
// seeks and rates without looking at their results, then resets the graph and checks one complete
// play. Both depend on clearing the log at the right moment, since their waits count what was
// logged since then.
class StressTest : public testsupport::ModuleTest {
protected:
    // A 20-second file: long enough that the stream is still going when a seek comes.
    static const std::wstring& LongFile() {
        // Made on the first call and kept for the rest of the run; a failed attempt leaves an
        // empty path that later calls return too.
        static const std::wstring path =
            graphtest::MakeWriterFile({2, 16, 44100, 20.0, 3990, 1000}, "stress-20s.ape");
        return path;
    }
};

using graphtest::Bounded;

TEST_F(StressTest, SeeksWhileStreamingAtFullSpeedLandOnTheirBlocks) {
    const std::wstring& path = LongFile();
    ASSERT_FALSE(path.empty());
    Reference ref = graphtest::DecodeReference(path);
    ASSERT_TRUE(ref.ok && ref.intact);
    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildSinkGraph(path, &g));
    const LONGLONG duration = static_cast<LONGLONG>(ref.lengthMs) * 10000;
    // Pausing is enough to start the stream, and the graph stays paused through all 40 seeks.
    ASSERT_EQ(S_OK, g.control->Pause());

    std::mt19937 random(7);
    Bounded(120000, [&] {
        for (int i = 0; i < 40; i++) {
            // Wait until the stream runs, then seek into the middle of it.
            ASSERT_TRUE(
                g.sink->WaitFor([](const SinkLog& l) { return l.Count(SinkEvent::Sample) >= 3; },
                                graphtest::kTimeoutMs));
            // Ending the range at nine tenths leaves about two seconds, some 88,200 blocks, after
            // the latest start, so the next pass can still collect its three samples.
            const LONGLONG start =
                std::uniform_int_distribution<LONGLONG>(0, duration * 9 / 10)(random);
            ASSERT_EQ(S_OK, graphtest::SeekTo(g.pinSeeking.Get(), start));
            // The first sample after the flush is the block of the new start.
            ASSERT_TRUE(g.sink->WaitFor(
                [](const SinkLog& l) {
                    // An index after an EndFlush is at least 1, so 0 means that none is logged
                    // yet; without that test a sample from before the seek would end the wait.
                    const std::size_t from = graphtest::AfterLast(l, SinkEvent::EndFlush);
                    for (std::size_t k = from; from > 0 && k < l.events.size(); k++)
                        if (l.events[k].kind == SinkEvent::Sample)
                            return true;
                    return false;
                },
                graphtest::kTimeoutMs));
            SinkLog log = g.sink->Snapshot();
            // The wait has already seen a sample beyond this index, which is why the loop below
            // needs no end check.
            const std::size_t from = graphtest::AfterLast(log, SinkEvent::EndFlush);
            std::size_t k = from;
            while (log.events[k].kind != SinkEvent::Sample) k++;
            const SinkEvent& first = log.events[k];
            // Maps the time to a block by proportion: 10,000,000 of 200,000,000 units over 882,000
            // blocks is about block 44,100.
            const std::uint32_t block = graphtest::BlockOfTime(start, duration, ref.totalBlocks);
            EXPECT_TRUE(first.discontinuity);
            // Time stamps count from the segment's start, so the seek position is added back to
            // get the place in the file.
            EXPECT_TRUE(graphtest::IsTimeOfBlock(first.start + start, block, ref.sampleRate))
                << "seek " << i << " to " << start << ": stamped " << first.start;
            const std::vector<std::uint8_t> want =
                ref.Blocks(block, static_cast<std::uint32_t>(first.length / ref.bytesPerBlock));
            EXPECT_TRUE(std::equal(want.begin(), want.end(),
                                   log.bytes.begin() + static_cast<std::ptrdiff_t>(first.offset)))
                << "seek " << i;
            // Removes this pass's EndFlush and samples, which could otherwise satisfy the next
            // pass's waits.
            g.sink->Clear();
        }
    });
}

TEST_F(StressTest, QuickAlternationOfStatesAndSeeksNeverHangs) {
    const std::wstring path = testsupport::RealFixture("v3990-l3000-stereo16.ape");
    Reference ref = graphtest::DecodeReference(path);
    ASSERT_TRUE(ref.ok && ref.intact);
    const LONGLONG duration = static_cast<LONGLONG>(ref.lengthMs) * 10000;
    {
        // The block ends the graph's lifetime before TearDown looks for leftover objects.
        SinkGraph g;
        ASSERT_TRUE(graphtest::BuildSinkGraph(path, &g));
        g.sink->SetReceiveDelay(1);
        std::mt19937 random(11);
        Bounded(180000, [&] {
            for (int i = 0; i < 600; i++) {
                // The range begins a tenth of the duration before zero, so negative positions
                // occur; the stop, half a duration later, can lie past the end.
                LONGLONG position =
                    std::uniform_int_distribution<LONGLONG>(-duration / 10, duration)(random);
                LONGLONG stop = position + duration / 2;
                // Eight equally likely values, of which only 7 reaches the default. Results are
                // ignored, as a call may find the graph between states.
                switch (std::uniform_int_distribution<int>(0, 7)(random)) {
                    case 0:
                        g.control->Run();
                        break;
                    case 1:
                        g.control->Pause();
                        break;
                    case 2:
                        g.control->Stop();
                        break;
                    case 3:
                        // Goes through the graph and leaves the stop as it was; case 4 goes to the
                        // pin and sets both ends.
                        g.seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                                AM_SEEKING_NoPositioning);
                        break;
                    case 4:
                        g.pinSeeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, &stop,
                                                   AM_SEEKING_AbsolutePositioning);
                        break;
                    case 5:
                        g.pinSeeking->SetRate(i % 2 == 0 ? 2.0 : 1.0);
                        break;
                    case 6:
                        g.sink->SetHoldWhilePaused(i % 3 == 0);
                        break;
                    default:
                        Sleep(2);
                        break;
                }
            }
        });

        // Still sound afterwards: from the start, open stop, rate 1, to the end.
        ASSERT_EQ(S_OK, graphtest::SetState(g.control.Get(), State_Stopped));
        const SinkLog chaos = g.sink->Snapshot();
        std::printf("%zu samples, %zu segments, %zu flushes, %zu ends\n",
                    chaos.Count(SinkEvent::Sample), chaos.Count(SinkEvent::NewSegment),
                    chaos.Count(SinkEvent::BeginFlush), chaos.Count(SinkEvent::EndOfStream));
        // Cases 3 and 4 alone are expected in about 150 of the 600 passes.
        EXPECT_GT(chaos.Count(SinkEvent::BeginFlush), 40u) << "too few restarts to mean much";
        // The random phase may have left the hold on, and the delay is still set.
        g.sink->SetHoldWhilePaused(false);
        g.sink->SetReceiveDelay(0);
        LONGLONG zero = 0;
        LONGLONG open = 0x3FFFFFFFFFFFFFFFLL;
        // A leftover random stop would end the play before the whole-file check below is met, and
        // a rate of 2 may remain as well.
        ASSERT_EQ(S_OK, g.pinSeeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, &open,
                                                   AM_SEEKING_AbsolutePositioning));
        ASSERT_EQ(S_OK, g.pinSeeking->SetRate(1.0));
        g.sink->Clear();
        ASSERT_EQ(S_OK, graphtest::SetState(g.control.Get(), State_Running));
        ASSERT_TRUE(graphtest::WaitForEvent(g.events.Get(), EC_COMPLETE, graphtest::kTimeoutMs));
        // The event queue was in use during the random phase too, so the freshly cleared sink log
        // confirms that this play ended.
        ASSERT_TRUE(
            g.sink->WaitFor([](const SinkLog& l) { return l.Count(SinkEvent::EndOfStream) >= 1; },
                            graphtest::kTimeoutMs));
        SinkLog log = g.sink->Snapshot();
        EXPECT_TRUE(graphtest::CheckSegment(
            log, graphtest::AfterLast(log, SinkEvent::NewSegment), ref, 0, 0,
            static_cast<std::uint32_t>(ref.pcm.size() / ref.bytesPerBlock)));
    }
    // TearDown checks that no object of the module is left.
}

}  // namespace
