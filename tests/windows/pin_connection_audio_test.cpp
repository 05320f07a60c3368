// The output pin's IPin contract with pins we did not write: connecting to the system's
// DirectSound renderer (media type agreement and allocator negotiation), what a connected
// and an unconnected pin answer, refusals, and a short run to the end of the stream.
#include <cstring>

#include "test_support.h"

namespace {

using testsupport::ComPtr;
using testsupport::LoadedFilter;
using testsupport::OutputPin;
using testsupport::RealFixture;

const char kStereo16[] = "v3990-l3000-stereo16.ape";

// Asks for one pin at a time and returns the first whose direction matches. The result is empty
// when the filter cannot enumerate its pins or has none facing that way, so callers test it before
// use.
ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction) {
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    if (FAILED(filter->EnumPins(pins.Out())))
        return pin;
    while (pins->Next(1, pin.Out(), nullptr) == S_OK) {
        PIN_DIRECTION d;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction)
            return pin;
    }
    // The loop can end after looking only at pins of the other direction. Clearing the result
    // makes sure an empty pointer, not the last pin examined, reports that nothing matched.
    pin.Reset();
    return pin;
}

// Our filter on the stereo fixture and the DirectSound renderer, both in one graph.
struct RendererGraph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> source;
    ComPtr<IBaseFilter> renderer;
    ComPtr<IPin> out;
    ComPtr<IPin> in;
};

// Fills a caller's struct instead of returning one because gtest's fatal assertions only compile
// in functions that return void. If one fails, the members after it stay empty, which
// TearDownGraph allows for.
void BuildRendererGraph(RendererGraph* g) {
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IGraphBuilder, g->graph.OutVoid()));
    g->source = LoadedFilter(RealFixture(kStereo16));
    ASSERT_TRUE(g->source);
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IBaseFilter, g->renderer.OutVoid()));
    // Both filters have to be in the graph before their pins can be joined with ConnectDirect,
    // which only works on filters the graph already holds.
    ASSERT_EQ(S_OK, g->graph->AddFilter(g->source.Get(), L"source"));
    ASSERT_EQ(S_OK, g->graph->AddFilter(g->renderer.Get(), L"renderer"));
    g->out = OutputPin(g->source.Get());
    g->in = FirstPin(g->renderer.Get(), PINDIR_INPUT);
    ASSERT_TRUE(g->out);
    ASSERT_TRUE(g->in);
}

// Copes with a graph that was built partly or not at all: each member is tested before use, so it
// can run after any failed step of BuildRendererGraph.
void TearDownGraph(RendererGraph* g) {
    if (g->graph) {
        // Stopping comes first because pins refuse to disconnect while their filter is active, and
        // removing a filter involves breaking its connections.
        ComPtr<IMediaControl> control;
        if (SUCCEEDED(g->graph.As(IID_IMediaControl, &control)))
            control->Stop();
        if (g->source)
            g->graph->RemoveFilter(g->source.Get());
        if (g->renderer)
            g->graph->RemoveFilter(g->renderer.Get());
    }
    *g = RendererGraph();
}

class PinConnectionTest : public testsupport::ModuleTest {
protected:
    // The graph and its filters are let go before the base class cleans up, so the fixture holds
    // no reference to the filter by then. This also runs when a test ended early on a fatal
    // assertion.
    void TearDown() override {
        TearDownGraph(&m_graph);
        ModuleTest::TearDown();
    }
    RendererGraph m_graph;
};

TEST_F(PinConnectionTest, UnconnectedPinAnswers) {
    ComPtr<IBaseFilter> filter = LoadedFilter(RealFixture(kStereo16));
    ASSERT_TRUE(filter);
    ComPtr<IPin> pin = OutputPin(filter.Get());
    ASSERT_TRUE(pin);

    ComPtr<IPin> peer;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, pin->ConnectedTo(peer.Out()));
    EXPECT_FALSE(peer);
    // Zeroed beforehand so that the cbFormat check below proves the failed call left no format
    // block behind for the caller to free.
    AM_MEDIA_TYPE mt = {};
    EXPECT_EQ(VFW_E_NOT_CONNECTED, pin->ConnectionMediaType(&mt));
    EXPECT_EQ(0u, mt.cbFormat);
    EXPECT_EQ(S_FALSE, pin->Disconnect()) << "nothing to disconnect";
    // Starts as the opposite of the expected answer, so a call that returned S_OK without writing
    // the direction would still be caught.
    PIN_DIRECTION direction = PINDIR_INPUT;
    EXPECT_EQ(S_OK, pin->QueryDirection(&direction));
    EXPECT_EQ(PINDIR_OUTPUT, direction);

    // Stream control travels downstream only.
    EXPECT_EQ(E_UNEXPECTED, pin->EndOfStream());
    EXPECT_EQ(E_UNEXPECTED, pin->BeginFlush());
    EXPECT_EQ(E_UNEXPECTED, pin->EndFlush());
    ULONG count = 0;
    EXPECT_EQ(E_NOTIMPL, pin->QueryInternalConnections(nullptr, &count));

    // The unary plus turns each captureless lambda into a plain function pointer. Without it every
    // lambda has its own type and the braced list could not be deduced.
    for (auto call : {+[](IPin* p) { return p->ConnectedTo(nullptr); },
                      +[](IPin* p) { return p->ConnectionMediaType(nullptr); },
                      +[](IPin* p) { return p->QueryDirection(nullptr); },
                      +[](IPin* p) { return p->QueryId(nullptr); },
                      +[](IPin* p) { return p->QueryPinInfo(nullptr); },
                      +[](IPin* p) { return p->EnumMediaTypes(nullptr); },
                      +[](IPin* p) { return p->Connect(nullptr, nullptr); },
                      +[](IPin* p) { return p->QueryAccept(nullptr); }})
        EXPECT_EQ(E_POINTER, call(pin.Get()));
}

// A quality sink that records the last message it was handed.
class RecordingSink : public IQualityControl {
public:
    // Hands out the pointer without counting a reference, since the object's lifetime does not
    // depend on its count.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IQualityControl)) {
            *ppv = static_cast<IQualityControl*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts: the sink is a local variable in the test, so Release must never delete it,
    // however often a caller invokes it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Notify(IBaseFilter* sender, Quality q) override {
        lastSender = sender;
        lastProportion = q.Proportion;
        return S_OK;
    }
    STDMETHODIMP SetSink(IQualityControl* /*sink*/) override { return E_NOTIMPL; }
    virtual ~RecordingSink() = default;

    // Kept only to compare addresses; no reference is taken on the sender, so it must not be used
    // to call the filter.
    IBaseFilter* lastSender = nullptr;
    long lastProportion = 0;
};

TEST_F(PinConnectionTest, QualityMessagesGoToTheSinkSetOnThePin) {
    ComPtr<IBaseFilter> filter = LoadedFilter(RealFixture(kStereo16));
    ASSERT_TRUE(filter);
    ComPtr<IQualityControl> quality;
    ASSERT_EQ(S_OK,
              OutputPin(filter.Get())->QueryInterface(IID_IQualityControl, quality.OutVoid()));
    // The second member is the proportion, 800, which must reach the sink unchanged.
    Quality q = {Famine, 800, 0, 0};
    EXPECT_EQ(E_NOTIMPL, quality->Notify(filter.Get(), q)) << "a source has no one to ask";
    RecordingSink sink;
    EXPECT_EQ(S_OK, quality->SetSink(&sink));
    EXPECT_EQ(S_OK, quality->Notify(filter.Get(), q));
    EXPECT_EQ(filter.Get(), sink.lastSender);
    EXPECT_EQ(800, sink.lastProportion);
    // Clearing the sink detaches the local object before it goes out of scope, and the next call
    // shows the pin is back to its answer without a sink.
    EXPECT_EQ(S_OK, quality->SetSink(nullptr));
    EXPECT_EQ(E_NOTIMPL, quality->Notify(filter.Get(), q));
}

TEST_F(PinConnectionTest, AcceptsOnlyTheOfferedType) {
    ComPtr<IBaseFilter> filter = LoadedFilter(RealFixture(kStereo16));
    ASSERT_TRUE(filter);
    ComPtr<IPin> pin = OutputPin(filter.Get());
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(S_OK, pin->EnumMediaTypes(types.Out()));
    AM_MEDIA_TYPE* offered = nullptr;
    // The fetched-count argument may be null because just one item is requested. The returned
    // structure and its format block now belong to this test.
    ASSERT_EQ(S_OK, types->Next(1, &offered, nullptr));
    EXPECT_EQ(S_OK, pin->QueryAccept(offered));

    // Fields outside the compared ones do not matter; a byte of the format does.
    offered->lSampleSize = 4;
    offered->bFixedSizeSamples = FALSE;
    EXPECT_EQ(S_OK, pin->QueryAccept(offered));
    reinterpret_cast<WAVEFORMATEX*>(offered->pbFormat)->nSamplesPerSec = 48000;
    EXPECT_EQ(S_FALSE, pin->QueryAccept(offered));
    // Puts the fixture's own rate back, so that the refusal after the next change can only come
    // from the subtype.
    reinterpret_cast<WAVEFORMATEX*>(offered->pbFormat)->nSamplesPerSec = 44100;
    offered->subtype = MEDIASUBTYPE_IEEE_FLOAT;
    EXPECT_EQ(S_FALSE, pin->QueryAccept(offered));
    // The format block goes first, as its address is stored inside the structure freed on the next
    // line.
    CoTaskMemFree(offered->pbFormat);
    CoTaskMemFree(offered);
}

TEST_F(PinConnectionTest, ConnectsToTheSystemRendererAndDisconnects) {
    BuildRendererGraph(&m_graph);
    ASSERT_EQ(S_OK, m_graph.graph->ConnectDirect(m_graph.out.Get(), m_graph.in.Get(), nullptr));

    ComPtr<IPin> peer;
    ASSERT_EQ(S_OK, m_graph.out->ConnectedTo(peer.Out()));
    EXPECT_EQ(m_graph.in.Get(), peer.Get());
    AM_MEDIA_TYPE mt = {};
    ASSERT_EQ(S_OK, m_graph.out->ConnectionMediaType(&mt));
    EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Audio, mt.majortype));
    EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_PCM, mt.subtype));
    // Fatal, because the cast below reads the block as a WAVEFORMATEX, whose size is 18 bytes. The
    // block align is then 2 channels of 2 bytes, 4 in all.
    ASSERT_EQ(18u, mt.cbFormat);
    EXPECT_EQ(4, reinterpret_cast<WAVEFORMATEX*>(mt.pbFormat)->nBlockAlign);
    CoTaskMemFree(mt.pbFormat);

    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, m_graph.out->Connect(m_graph.in.Get(), nullptr));

    // No disconnection while the filter is active.
    ComPtr<IMediaControl> control;
    ASSERT_EQ(S_OK, m_graph.graph.As(IID_IMediaControl, &control));
    // Pause may return S_FALSE while the change of state is still under way, so any success code
    // is accepted and GetState then waits up to 5000 ms for it to finish.
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    OAFilterState state = State_Stopped;
    control->GetState(5000, &state);
    EXPECT_EQ(State_Paused, state);
    EXPECT_EQ(VFW_E_NOT_STOPPED, m_graph.out->Disconnect());
    ASSERT_EQ(S_OK, control->Stop());

    // The graph's Disconnect breaks only the end it is given, so the call is made once for each
    // pin. Both ends must be free before ConnectDirect can join them again.
    EXPECT_EQ(S_OK, m_graph.graph->Disconnect(m_graph.out.Get()));
    EXPECT_EQ(S_OK, m_graph.graph->Disconnect(m_graph.in.Get()));
    EXPECT_EQ(VFW_E_NOT_CONNECTED, m_graph.out->ConnectedTo(peer.Out()));
    // And it connects again, as a player's graph rebuild needs.
    EXPECT_EQ(S_OK, m_graph.graph->ConnectDirect(m_graph.out.Get(), m_graph.in.Get(), nullptr));
}

TEST_F(PinConnectionTest, PartialTypesMatchAndWrongOnesAreRefused) {
    BuildRendererGraph(&m_graph);
    // A fully specified type that differs from ours is refused without trying others.
    AM_MEDIA_TYPE wrong = {};
    // Mono, 8 bits at 8000 Hz: one byte per block and 8000 bytes per second. The format is
    // consistent in itself, so it is refused for differing from the offered one, not for being
    // malformed.
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
    wrong.majortype = MEDIATYPE_Audio;
    wrong.subtype = MEDIASUBTYPE_PCM;
    wrong.formattype = FORMAT_WaveFormatEx;
    wrong.bFixedSizeSamples = TRUE;
    wrong.lSampleSize = 1;
    wrong.cbFormat = sizeof(format);
    // Points at a local variable, so this media type must never have its format block freed.
    wrong.pbFormat = reinterpret_cast<BYTE*>(&format);
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, m_graph.out->Connect(m_graph.in.Get(), &wrong));

    // A partial type (major type only) leaves the choice to the enumerated types.
    AM_MEDIA_TYPE partial = {};
    // The subtype and format type stay all zero, which is GUID_NULL, and DirectShow treats that as
    // a wildcard.
    partial.majortype = MEDIATYPE_Audio;
    EXPECT_EQ(S_OK, m_graph.out->Connect(m_graph.in.Get(), &partial));
    // The pins are freed again so that the refusals below come from the type or direction and not
    // from an existing connection.
    EXPECT_EQ(S_OK, m_graph.graph->Disconnect(m_graph.out.Get()));
    EXPECT_EQ(S_OK, m_graph.graph->Disconnect(m_graph.in.Get()));

    AM_MEDIA_TYPE video = {};
    video.majortype = MEDIATYPE_Video;
    EXPECT_TRUE(FAILED(m_graph.out->Connect(m_graph.in.Get(), &video)));

    // Two output pins never connect.
    ComPtr<IBaseFilter> other = LoadedFilter(RealFixture(kStereo16));
    ASSERT_TRUE(other);
    EXPECT_EQ(VFW_E_INVALID_DIRECTION, m_graph.out->Connect(OutputPin(other.Get()).Get(), nullptr));
    ComPtr<IPin> peer;
    // Checked after the refused attempts, to show that a failed Connect leaves no peer recorded on
    // the pin.
    EXPECT_EQ(VFW_E_NOT_CONNECTED, m_graph.out->ConnectedTo(peer.Out()));
}

TEST_F(PinConnectionTest, PinWithoutFileCannotConnect) {
    BuildRendererGraph(&m_graph);
    ComPtr<IBaseFilter> empty;
    // This filter is created but never given a file, so its pin exists without a stream to
    // describe.
    ASSERT_EQ(S_OK, testsupport::CreateFilterFromModule(&empty));
    ASSERT_EQ(S_OK, m_graph.graph->AddFilter(empty.Get(), L"empty"));
    ComPtr<IPin> out = OutputPin(empty.Get());
    EXPECT_TRUE(FAILED(out->Connect(m_graph.in.Get(), nullptr)));
    ComPtr<IPin> peer;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, out->ConnectedTo(peer.Out()));
    // TearDownGraph knows only the source and the renderer, so this extra filter is taken out
    // here.
    EXPECT_EQ(S_OK, m_graph.graph->RemoveFilter(empty.Get()));
}

TEST_F(PinConnectionTest, PlaysToTheEndThroughTheSystemRenderer) {
    BuildRendererGraph(&m_graph);
    ASSERT_EQ(S_OK, m_graph.graph->ConnectDirect(m_graph.out.Get(), m_graph.in.Get(), nullptr));
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    ASSERT_EQ(S_OK, m_graph.graph.As(IID_IMediaControl, &control));
    ASSERT_EQ(S_OK, m_graph.graph.As(IID_IMediaEvent, &events));
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    long code = 0;
    // 3.55 s of audio, played in real time.
    EXPECT_EQ(S_OK, events->WaitForCompletion(20000, &code));
    // A wait that ends in time can also report an abort or an error, so the event code is what
    // proves the stream reached its end.
    EXPECT_EQ(EC_COMPLETE, code);
    // Completion does not stop the graph by itself; it stays in the running state until told to
    // stop.
    EXPECT_EQ(S_OK, control->Stop());
}

}  // namespace
