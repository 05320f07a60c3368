// Damaged frames in a real graph: each frame that fails its check is played as the decoder
// delivers it and reported to the graph once (EC_APE_DAMAGED_FRAME, the frame's index in the
// file), again after a seek into it, and by the image's numbering for a link file; a sound
// file reports nothing. The damage is the fixture writer's wrong check word.
#include <string>
#include <vector>

#include "graph_support.h"
#include "quillfen/ape_events.h"
#include "writer/lib/link_file_writer.h"

namespace {

using graphtest::GraphEvent;
using graphtest::Reference;
using graphtest::SinkGraph;

// One second of stereo at 44,100 Hz in frames of 8,192 blocks: five whole frames (four
// samples each) and a short last one of 3,140 blocks.
const graphtest::WriterFormat kFormat = {2, 16, 44100, 1.0, 3990, 2000};
constexpr std::int32_t kBlocksPerFrame = 8192;

// The frames reported as damaged among `events`, in order.
std::vector<LONG_PTR> DamagedFrames(const std::vector<GraphEvent>& events) {
    std::vector<LONG_PTR> frames;
    for (const GraphEvent& e : events) {
        if (e.code != EC_APE_DAMAGED_FRAME)
            continue;
        frames.push_back(e.param1);
        EXPECT_EQ(0, e.param2);
    }
    return frames;
}

class DamagedFrameTest : public testsupport::ModuleTest {};

TEST_F(DamagedFrameTest, EachDamagedFrameIsReportedOnceAndPlayingGoesOn) {
    struct Case {
        const char* what;
        std::vector<int> damaged;
        std::vector<int> unread;
        std::vector<LONG_PTR> reported;
    };
    const Case cases[] = {
        {"a sound file", {}, {}, {}},
        {"a middle frame", {2}, {}, {2}},
        {"the first, a middle and the short last frame", {0, 3, 5}, {}, {0, 3, 5}},
        // After a failed frame the next is found through the seek table, which sends frame
        // 1 past the end: every call into it fails, not only the one that ends it.
        {"a damaged frame, then one that cannot be read", {0}, {1}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring path = graphtest::MakeDamagedWriterFile(
            kFormat, kBlocksPerFrame, "damaged.ape", c.damaged, c.unread);
        ASSERT_FALSE(path.empty());
        Reference ref = graphtest::DecodeReference(path);
        ASSERT_TRUE(ref.ok);
        ASSERT_EQ(44100, ref.totalBlocks);

        SinkGraph g;
        ASSERT_TRUE(graphtest::BuildSinkGraph(path, &g));
        ASSERT_EQ(S_OK, graphtest::SetState(g.control.Get(), State_Running));
        EXPECT_EQ(c.reported, DamagedFrames(graphtest::EventsUntil(g.events.Get(), EC_COMPLETE,
                                                                   graphtest::kTimeoutMs)));
        // Playing goes on, with every block the decoder delivers for the damaged frames too.
        EXPECT_TRUE(graphtest::CheckSegment(g.sink->Snapshot(), 0, ref, 0, 0, 44100));
    }
}

TEST_F(DamagedFrameTest, ASeekIntoADamagedFrameReportsItAgain) {
    const std::wstring path =
        graphtest::MakeDamagedWriterFile(kFormat, kBlocksPerFrame, "damaged-seek.ape", {1, 4});
    ASSERT_FALSE(path.empty());
    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildSinkGraph(path, &g));
    ASSERT_EQ(S_OK, graphtest::SetState(g.control.Get(), State_Running));
    EXPECT_EQ(
        (std::vector<LONG_PTR>{1, 4}),
        DamagedFrames(graphtest::EventsUntil(g.events.Get(), EC_COMPLETE, graphtest::kTimeoutMs)));

    // While running: into the middle of the frame reported last (block 36,000 of frame 4's
    // 32,768 to 40,959), then into frame 1 (block 12,000).
    struct Seek {
        std::uint32_t block;
        std::vector<LONG_PTR> reported;
    };
    for (const Seek& seek : {Seek{36000, {4}}, Seek{12000, {1, 4}}}) {
        SCOPED_TRACE(seek.block);
        LONGLONG start = graphtest::TimeOfBlock(seek.block, 44100) + 1;
        ASSERT_EQ(S_OK, g.seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr,
                                                AM_SEEKING_NoPositioning));
        EXPECT_EQ(seek.reported, DamagedFrames(graphtest::EventsUntil(g.events.Get(), EC_COMPLETE,
                                                                      graphtest::kTimeoutMs)));
    }
}

TEST_F(DamagedFrameTest, LinkFileReportsTheImagesFrameNumbers) {
    // The link's range starts inside frame 1 of the image and holds its damaged frame 3.
    ASSERT_FALSE(
        graphtest::MakeDamagedWriterFile(kFormat, kBlocksPerFrame, "damaged-image.ape", {3})
            .empty());
    const std::wstring link = graphtest::WriteTempFile(
        "damaged-range.apl", fixture::BuildLinkFile("damaged-image.ape", 10000, 36000));
    ASSERT_FALSE(link.empty());
    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildSinkGraph(link, &g));
    ASSERT_EQ(S_OK, graphtest::SetState(g.control.Get(), State_Running));
    EXPECT_EQ((std::vector<LONG_PTR>{3}), DamagedFrames(graphtest::EventsUntil(
                                              g.events.Get(), EC_COMPLETE, graphtest::kTimeoutMs)));
}

}  // namespace
