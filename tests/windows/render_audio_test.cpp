// The flows a media player uses, through the registered module and the system's own audio
// renderer: RenderFile builds a graph from our source to an audio renderer that plays to
// EC_COMPLETE in about the file's duration; the player's capture graph hands on exact bytes.
#include <qedit.h>

#include <cstdio>
#include <string>
#include <vector>

#include "graph_support.h"
#include "player_graph.h"
#include "sample_collector.h"

namespace {

using testsupport::ComPtr;

class RenderTest : public testsupport::ModuleTest {};

struct Found {
    bool source = false;  // our filter, either form
    bool audioRenderer = false;
};

Found FiltersOf(IGraphBuilder* graph) {
    Found found;
    ComPtr<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(filters.Out())))
        return found;
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.Out(), nullptr) == S_OK) {
        CLSID clsid = CLSID_NULL;
        filter->GetClassID(&clsid);
        if (IsEqualCLSID(clsid, testsupport::kFilterClsid) ||
            IsEqualCLSID(clsid, testsupport::kParserClsid))
            found.source = true;
        if (IsEqualCLSID(clsid, CLSID_DSoundRender) || IsEqualCLSID(clsid, CLSID_AudioRender))
            found.audioRenderer = true;
    }
    return found;
}

TEST_F(RenderTest, PlaybackGraphReachesAnAudioRendererAndPlaysInAboutTheDuration) {
    const graphtest::WriterFormat format = {2, 16, 44100, 2.0, 3990, 2000};
    const std::wstring path = graphtest::MakeWriterFile(format, "render-2s.ape");
    ASSERT_FALSE(path.empty());
    {
        ComPtr<IGraphBuilder> graph;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, graph.OutVoid()));
        // RenderFile first, which builds the graph with the source or, behind the graph
        // manager's own reader (Wine's hands it every local file), with the parser.
        ComPtr<IBaseFilter> source;
        std::wstring how;
        ASSERT_EQ(S_OK, player::BuildPlayGraph(graph.Get(), path, source.Out(), &how));
        std::printf("graph built by: %ls\n", how.c_str());
        Found found = FiltersOf(graph.Get());
        EXPECT_TRUE(found.source) << "the graph does not hold our source filter";
        EXPECT_TRUE(found.audioRenderer) << "the graph reaches no audio renderer";

        ComPtr<IMediaSeeking> seeking;
        ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaSeeking, seeking.OutVoid()));
        LONGLONG duration = 0;
        EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
        EXPECT_EQ(20000000, duration);

        const DWORD elapsed = graphtest::PlayToCompletion(graph.Get(), 30000);
        ASSERT_NE(0u, elapsed) << "no EC_COMPLETE";
        // Played against the clock: not all at once, and not ten times longer than the file
        // (a margin for a loaded machine).
        EXPECT_GE(elapsed, 1500u);
        EXPECT_LE(elapsed, 20000u);
    }
}

TEST_F(RenderTest, AddedSourceRendersItsPinToAnAudioRenderer) {
    const std::wstring path = testsupport::RealFixture("v3990-l3000-stereo16.ape");
    {
        ComPtr<IGraphBuilder> graph;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, graph.OutVoid()));
        ComPtr<IBaseFilter> source;
        ASSERT_EQ(S_OK, player::AddFileSource(graph.Get(), path, source.Out()));
        CLSID clsid = CLSID_NULL;
        EXPECT_EQ(S_OK, source->GetClassID(&clsid));
        EXPECT_TRUE(IsEqualCLSID(clsid, testsupport::kFilterClsid));
        ComPtr<IPin> pin = testsupport::OutputPin(source.Get());
        ASSERT_TRUE(pin);
        ASSERT_EQ(S_OK, graph->Render(pin.Get()));
        EXPECT_TRUE(FiltersOf(graph.Get()).audioRenderer);
        const DWORD elapsed = graphtest::PlayToCompletion(graph.Get(), 30000);
        ASSERT_NE(0u, elapsed) << "no EC_COMPLETE";
        EXPECT_GE(elapsed, 2500u);  // 3.55 seconds of audio
    }
}

TEST_F(RenderTest, SeekingAndPausingWhilePlayingOnTheAudioRenderer) {
    const std::wstring path =
        graphtest::MakeWriterFile({2, 16, 44100, 12.0, 3990, 2000}, "render-12s.ape");
    ASSERT_FALSE(path.empty());
    {
        ComPtr<IGraphBuilder> graph;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, graph.OutVoid()));
        ComPtr<IBaseFilter> source;
        ASSERT_EQ(S_OK, player::BuildPlayGraph(graph.Get(), path, source.Out(), nullptr));
        ComPtr<IMediaControl> control;
        ComPtr<IMediaEventEx> events;
        ComPtr<IMediaSeeking> seeking;
        ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaControl, control.OutVoid()));
        ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaEventEx, events.OutVoid()));
        ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaSeeking, seeking.OutVoid()));

        // The renderer holds samples while paused: seeks then must free the thread.
        ASSERT_EQ(S_OK, graphtest::SetState(control.Get(), State_Running));
        for (int i = 0; i < 5; i++) {
            Sleep(60);
            EXPECT_EQ(S_OK, graphtest::SetState(control.Get(), State_Paused));
            EXPECT_EQ(S_OK, graphtest::SeekTo(seeking.Get(), 2000000 * i));
            EXPECT_EQ(S_OK, graphtest::SetState(control.Get(), State_Running));
        }
        // Eleven seconds in, while running: one second is left to play, not eleven. The
        // bound lies halfway, so that a loaded machine that plays slowly does not matter.
        const LONGLONG elapsed =
            graphtest::MsToCompleteAfterSeek(seeking.Get(), events.Get(), 110000000, 30000);
        EXPECT_GE(elapsed, 700);
        EXPECT_LE(elapsed, 6000) << "the seek did not skip ahead";
        control->Stop();
    }
}

// What the player's capture graph hands on is exactly the decoder's output.
TEST_F(RenderTest, CaptureGraphHandsOnTheDecodersBytes) {
    const std::wstring path = testsupport::RealFixture("v3990-l3000-stereo16-id3v2.ape");
    graphtest::Reference ref = graphtest::DecodeReference(path);
    ASSERT_TRUE(ref.ok && ref.intact);
    graphtest::SampleCollector collector;
    {
        ComPtr<IGraphBuilder> graph;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, graph.OutVoid()));
        ComPtr<IBaseFilter> source;
        ASSERT_EQ(S_OK, player::BuildCaptureGraph(graph.Get(), path, &collector, source.Out()));
        ASSERT_NE(0u, graphtest::PlayToCompletion(graph.Get(), 30000)) << "no EC_COMPLETE";
    }
    EXPECT_EQ(ref.pcm.size(), collector.bytes.size());
    EXPECT_TRUE(ref.pcm == collector.bytes);
}

}  // namespace
