// The parser form reached the way graph managers and players reach it, with the system's own
// audio renderer: RenderFile builds stream reader, our parser and an audio renderer and plays
// in about real time, also when seeking; the MCI driver plays a file and tells its length;
// apeplay plays through plain RenderFile and falls back to the registered source only when
// RenderFile cannot play the file.
#include <windows.h>
// after windows.h, which it builds on
#include <mmsystem.h>

#include <string>
#include <vector>

#include "graph_support.h"
#include "writer/lib/link_file_writer.h"

namespace {

using testsupport::ComPtr;

constexpr DWORD kTimeoutMs = 30000;

class ParserRenderTest : public testsupport::ModuleTest {};

CLSID ClassOf(IBaseFilter* filter) {
    CLSID clsid = CLSID_NULL;
    if (filter != nullptr)
        filter->GetClassID(&clsid);
    return clsid;
}

// The filter at the other end of `filter`'s first pin in direction `dir` (null if none).
ComPtr<IBaseFilter> Neighbour(IBaseFilter* filter, PIN_DIRECTION dir) {
    ComPtr<IPin> pin = testsupport::PinOf(filter, dir);
    ComPtr<IPin> peer;
    if (!pin || FAILED(pin->ConnectedTo(peer.Out())))
        return {};
    PIN_INFO info = {};
    if (FAILED(peer->QueryPinInfo(&info)))
        return {};
    ComPtr<IBaseFilter> neighbour;
    *neighbour.Out() = info.pFilter;
    return neighbour;
}

// The graph's filter of class `clsid` (null if none).
ComPtr<IBaseFilter> FilterOfClass(IGraphBuilder* graph, const CLSID& clsid) {
    ComPtr<IEnumFilters> filters;
    ComPtr<IBaseFilter> filter;
    if (FAILED(graph->EnumFilters(filters.Out())))
        return {};
    while (filters->Next(1, filter.Out(), nullptr) == S_OK)
        if (IsEqualCLSID(ClassOf(filter.Get()), clsid))
            return filter;
    return {};
}

// RenderFile's graph is stream reader → our parser → an audio renderer.
::testing::AssertionResult ReaderParserRenderer(IGraphBuilder* graph) {
    ComPtr<IBaseFilter> parser = FilterOfClass(graph, testsupport::kParserClsid);
    if (!parser)
        return ::testing::AssertionFailure() << "the graph holds no parser of ours";
    const CLSID upstream = ClassOf(Neighbour(parser.Get(), PINDIR_INPUT).Get());
    if (!IsEqualCLSID(upstream, CLSID_AsyncReader))
        return ::testing::AssertionFailure() << "the parser is not behind the stream reader";
    const CLSID downstream = ClassOf(Neighbour(parser.Get(), PINDIR_OUTPUT).Get());
    if (!IsEqualCLSID(downstream, CLSID_DSoundRender) &&
        !IsEqualCLSID(downstream, CLSID_AudioRender))
        return ::testing::AssertionFailure() << "the parser does not feed an audio renderer";
    if (FilterOfClass(graph, testsupport::kFilterClsid))
        return ::testing::AssertionFailure() << "the source form is in the graph too";
    return ::testing::AssertionSuccess();
}

ComPtr<IGraphBuilder> NewGraph() {
    ComPtr<IGraphBuilder> graph;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IGraphBuilder, graph.OutVoid()));
    return graph;
}

TEST_F(ParserRenderTest, RenderFileBuildsReaderParserAndRendererAndPlaysInRealTime) {
    // The system's reader may give an ".ape" file the subtype its extension key names (none,
    // under Wine), and gives another name the subtype of the check bytes: both reach the
    // parser.
    const struct {
        const char* name;
        bool checkBytes;  // the reader goes by the file's first bytes
    } cases[] = {{"render.ape", false}, {"render-by-content.dat", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = graphtest::WriteTempFile(
            c.name, graphtest::ReadBytes(testsupport::RealFixture("v3990-l3000-stereo16.ape")));
        ASSERT_FALSE(path.empty());
        ComPtr<IGraphBuilder> graph = NewGraph();
        ASSERT_TRUE(graph);
        ASSERT_EQ(S_OK, graph->RenderFile(path.c_str(), nullptr));
        EXPECT_TRUE(ReaderParserRenderer(graph.Get()));
        if (c.checkBytes) {
            ComPtr<IBaseFilter> parser = FilterOfClass(graph.Get(), testsupport::kParserClsid);
            ComPtr<IPin> input = testsupport::PinOf(parser.Get(), PINDIR_INPUT);
            AM_MEDIA_TYPE type = {};
            ASSERT_EQ(S_OK, input->ConnectionMediaType(&type));
            EXPECT_TRUE(IsEqualGUID(testsupport::kApeStreamSubtype, type.subtype));
            CoTaskMemFree(type.pbFormat);
        }
        ComPtr<IMediaSeeking> seeking;
        ASSERT_EQ(S_OK, graph.As(IID_IMediaSeeking, &seeking));
        LONGLONG duration = 0;
        EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
        EXPECT_EQ(35500000, duration);
        const DWORD elapsed = graphtest::PlayToCompletion(graph.Get(), kTimeoutMs);
        ASSERT_NE(0u, elapsed) << "no EC_COMPLETE";
        // 3.55 seconds played against the clock: not all at once, nor much longer.
        EXPECT_GE(elapsed, 2500u);
        EXPECT_LE(elapsed, 12000u);
    }
}

TEST_F(ParserRenderTest, SeekingWhilePlayingOnTheAudioRenderer) {
    const std::wstring path =
        graphtest::MakeWriterFile({2, 16, 44100, 6.0, 3990, 2000}, "parser-render-6s.ape");
    ASSERT_FALSE(path.empty());
    ComPtr<IGraphBuilder> graph = NewGraph();
    ASSERT_TRUE(graph);
    ASSERT_EQ(S_OK, graph->RenderFile(path.c_str(), nullptr));
    ASSERT_TRUE(ReaderParserRenderer(graph.Get()));
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> events;
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(S_OK, graph.As(IID_IMediaControl, &control));
    ASSERT_EQ(S_OK, graph.As(IID_IMediaEventEx, &events));
    ASSERT_EQ(S_OK, graph.As(IID_IMediaSeeking, &seeking));
    ASSERT_EQ(S_OK, graphtest::SetState(control.Get(), State_Running));
    // The seek is to come while the renderer plays against its clock.
    ASSERT_TRUE(graphtest::WaitUntil(
        [&] {
            LONGLONG position = 0;
            return SUCCEEDED(seeking->GetCurrentPosition(&position)) && position > 0;
        },
        kTimeoutMs));
    // Five seconds in, while running: one second is left to play, not five or more.
    const LONGLONG elapsed =
        graphtest::MsToCompleteAfterSeek(seeking.Get(), events.Get(), 50000000, 20000);
    EXPECT_GE(elapsed, 700);
    EXPECT_LE(elapsed, 3500) << "the seek did not skip ahead";
    control->Stop();
}

// One MCI command string: its error code, and its answer in `*answer` when given.
MCIERROR Mci(const std::wstring& command, std::wstring* answer = nullptr) {
    wchar_t text[256] = {};
    const MCIERROR error = mciSendStringW(command.c_str(), text, 256, nullptr);
    if (answer != nullptr)
        *answer = text;
    return error;
}

TEST_F(ParserRenderTest, TheMciDriverPlaysAFileAndTellsItsLength) {
    const std::wstring path =
        graphtest::PrivateCopy(testsupport::RealFixture("v3990-l3000-stereo16.ape"));
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(0u, Mci(L"open \"" + path + L"\" type mpegvideo alias song"));
    // The driver's graph holds a filter of this module.
    EXPECT_EQ(S_FALSE, testsupport::ModuleCanUnloadNow());
    std::wstring answer;
    EXPECT_EQ(0u, Mci(L"set song time format milliseconds"));
    EXPECT_EQ(0u, Mci(L"status song length", &answer));
    EXPECT_EQ(L"3550", answer);
    // Wine's driver returns from "play ... wait" at once and plays on; Windows' returns at
    // the end. Either way the file has played when the mode is "stopped" again.
    const DWORD begin = GetTickCount();
    EXPECT_EQ(0u, Mci(L"play song wait"));
    bool stopped = false;
    while (!stopped && GetTickCount() - begin < kTimeoutMs) {
        EXPECT_EQ(0u, Mci(L"status song mode", &answer));
        stopped = answer == L"stopped";
        if (!stopped)
            Sleep(50);
    }
    const DWORD elapsed = GetTickCount() - begin;
    EXPECT_TRUE(stopped) << "still " << std::string(answer.begin(), answer.end());
    EXPECT_GE(elapsed, 2500u);
    EXPECT_LE(elapsed, 12000u);
    EXPECT_EQ(0u, Mci(L"close song"));
}

// apeplay's run: exit code, standard output and standard error.
int RunPlayer(const std::wstring& file, std::wstring* out, std::wstring* err) {
    // Files of their own for each run: a process that the player's audio starts may
    // keep the handles it inherited for a while.
    static int runs = 0;
    const std::wstring number = std::to_wstring(++runs);
    const std::wstring outPath = graphtest::TempFolder() + L"\\player-out-" + number + L".txt";
    const std::wstring errPath = graphtest::TempFolder() + L"\\player-err-" + number + L".txt";
    const int code = testsupport::RunProgram(
        L"\"" + testsupport::WindowsPath(APE_PLAYER_PATH) + L"\" \"" + file + L"\"", outPath, 60000,
        errPath);
    for (auto [path, text] : {std::pair{outPath, out}, std::pair{errPath, err}}) {
        const std::vector<std::uint8_t> bytes = graphtest::ReadBytes(path);
        DeleteFileW(path.c_str());
        text->assign(bytes.size(), L'\0');
        const int units = MultiByteToWideChar(
            CP_UTF8, 0, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
            &(*text)[0], static_cast<int>(text->size()));
        text->resize(units > 0 ? static_cast<std::size_t>(units) : 0);
    }
    return code;
}

TEST_F(ParserRenderTest, ThePlayerPlaysThroughRenderFileAndFallsBackOnlyWhenItFails) {
    fixture::WriterOptions tagged;
    tagged.apeTag = {{"Title", "Through the parser"}, {"Artist", "Nobody"}};
    const std::wstring file =
        graphtest::MakeWriterFile({2, 16, 44100, 1.0, 3990, 2000}, "player-image.ape", tagged);
    ASSERT_FALSE(file.empty());
    // A link file is no stream the parser takes: RenderFile cannot play it.
    const std::wstring link = graphtest::WriteTempFile(
        "player-range.apl", fixture::BuildLinkFile("player-image.ape", 1000, 30000));
    ASSERT_FALSE(link.empty());
    // The link file has no tag of its own to show.
    const struct {
        std::wstring file;
        const wchar_t* how;
        bool titled;
    } cases[] = {
        {file, L"apeplay: graph built (RenderFile)", true},
        {link, L"apeplay: graph built (registered source, Render)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file.begin(), c.file.end()));
        std::wstring out;
        std::wstring err;
        EXPECT_EQ(0, RunPlayer(c.file, &out, &err));
        EXPECT_NE(std::wstring::npos, err.find(c.how)) << std::string(err.begin(), err.end());
        EXPECT_NE(std::wstring::npos, out.find(L"format: PCM 16-bit stereo, 44100 Hz\r\n"));
        EXPECT_EQ(c.titled, out.find(L"title: Through the parser\r\n") != std::wstring::npos)
            << std::string(out.begin(), out.end());
        EXPECT_EQ(c.titled, out.find(L"artist: Nobody\r\n") != std::wstring::npos);
        EXPECT_NE(std::wstring::npos, out.find(L"played to the end\r\n"));
    }
}

}  // namespace
