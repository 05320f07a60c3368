// The parser form behind a stream reader, in graphs of the system's graph manager: its pins and
// interfaces; what its input accepts and what it refuses at connection; a file played through
// it reaching the test sink exactly as through the source form (bytes, sizes, time stamps,
// marks, damaged-frame events), for sound, damaged and truncated files; seeking; and reads of
// the stream that fail or come back short, through a stream reader of the tests' own.
#include <qedit.h>
#include <qnetwork.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graph_support.h"
#include "quillfen/ape_events.h"
#include "sample_collector.h"
#include "test_reader_filter.h"
#include "writer/lib/link_file_writer.h"
#include "writer/lib/wav_file.h"

namespace {

using graphtest::GraphEvent;
using graphtest::Reference;
using graphtest::SinkGraph;
using readertest::Fault;
using readertest::TestReader;
using sinktest::SinkEvent;
using sinktest::SinkLog;
using testsupport::ComPtr;

class ParserTest : public testsupport::ModuleTest {};

// A private copy of a real file, for the system's reader (see graphtest::FileReader).
std::wstring Copy(const char* name) {
    return graphtest::PrivateCopy(testsupport::RealFixture(name));
}

std::wstring PinId(IPin* pin) {
    LPWSTR id = nullptr;
    // A text that matches no expected id stands for a failure, so the caller's comparison fails
    // and shows it.
    if (FAILED(pin->QueryId(&id)) || id == nullptr)
        return L"<none>";
    // QueryId allocates the string with CoTaskMemAlloc and leaves it to the caller, so it is
    // copied before it is freed.
    std::wstring text = id;
    CoTaskMemFree(id);
    return text;
}

// What one run from stop to EC_COMPLETE showed: the graph's events and the sink's log.
struct PlayedRun {
    // Stays false when the graph could not be built, did not run or timed out, so an unfinished
    // run can be told from one that showed nothing.
    bool complete = false;
    // The first parameter of each damaged-frame event, in order of arrival: comparing two of these
    // lists compares the order as well as the number.
    std::vector<LONG_PTR> damagedFrames;
    SinkLog log;
};

// Uses up the graph: after a run it is released, so whatever a test wants to ask of its pins must
// come before this call.
PlayedRun PlayToEnd(SinkGraph& g) {
    PlayedRun run;
    if (graphtest::SetState(g.control.Get(), State_Running) != S_OK) {
        ADD_FAILURE() << "the graph does not run";
        return run;
    }
    // Events are gathered up to EC_COMPLETE or the timeout. Damaged-frame events that came earlier
    // are in the same list, and a list without EC_COMPLETE leaves `complete` false.
    for (const GraphEvent& e :
         graphtest::EventsUntil(g.events.Get(), EC_COMPLETE, graphtest::kTimeoutMs)) {
        if (e.code == EC_COMPLETE)
            run.complete = true;
        if (e.code == EC_APE_DAMAGED_FRAME)
            run.damagedFrames.push_back(e.param1);
    }
    // The log is copied out before the graph is released, so the result does not depend on the
    // sink's lifetime.
    run.log = g.sink->Snapshot();
    g.Release();
    return run;
}

// The run of the source form on `path`.
PlayedRun PlayThroughSource(const std::wstring& path) {
    SinkGraph g;
    // A graph that cannot be built gives a default run whose `complete` is false, which SameStream
    // turns into a failure.
    if (!graphtest::BuildSinkGraph(path, &g))
        return {};
    return PlayToEnd(g);
}

// The run of the parser behind `reader`.
PlayedRun PlayThroughParser(IBaseFilter* reader) {
    SinkGraph g;
    if (!graphtest::BuildParserSinkGraph(reader, &g))
        return {};
    return PlayToEnd(g);
}

// Two runs showed the same stream: every event the sink saw (samples with their bytes, time
// stamps, sizes and marks, segments, end of stream) and the same damaged frames.
::testing::AssertionResult SameStream(const PlayedRun& expected, const PlayedRun& actual) {
    // Checked first because two empty runs would agree in everything below and pass as the same
    // stream.
    if (!expected.complete || !actual.complete)
        return ::testing::AssertionFailure() << "a run did not complete";
    // The lists are compared by value but the message gives their sizes, so two equal numbers in
    // it mean that the parameters or their order differ.
    if (expected.damagedFrames != actual.damagedFrames)
        return ::testing::AssertionFailure()
               << actual.damagedFrames.size() << " damaged-frame events, expected "
               << expected.damagedFrames.size();
    const auto& a = expected.log.events;
    const auto& b = actual.log.events;
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << b.size() << " sink events, expected " << a.size();
    // The sizes are equal by now, so one index serves both logs. The message names the first event
    // that differs, which tells how far the streams agreed.
    for (std::size_t i = 0; i < a.size(); i++) {
        if (a[i].kind != b[i].kind || a[i].start != b[i].start || a[i].stop != b[i].stop ||
            a[i].hasTime != b[i].hasTime || a[i].discontinuity != b[i].discontinuity ||
            a[i].bufferSize != b[i].bufferSize || a[i].length != b[i].length ||
            a[i].rate != b[i].rate)
            return ::testing::AssertionFailure() << "sink event " << i << " differs";
    }
    // The events' lengths have matched one by one, so equal bytes overall also mean that each
    // sample carries the same bytes.
    if (expected.log.SampleBytes() != actual.log.SampleBytes())
        return ::testing::AssertionFailure() << "the samples' bytes differ";
    return ::testing::AssertionSuccess();
}

// Looks at a parser on its own, with no graph and nothing connected, so the answers here are those
// of a filter that has no file yet.
TEST_F(ParserTest, HasAnInputAndTheSourcesOutputPin) {
    ComPtr<IBaseFilter> parser;
    ASSERT_EQ(S_OK, testsupport::CreateFromModule(testsupport::kParserClsid, &parser));
    CLSID clsid = CLSID_NULL;
    EXPECT_EQ(S_OK, parser->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(testsupport::kParserClsid, clsid));

    // The input first, then the output; each found by its id.
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(S_OK, parser->EnumPins(pins.Out()));
    // The output's name and id differ on purpose in this table: L"PCM Out" is shown to users, L"1"
    // is what FindPin must know. The input uses one text for both.
    const struct {
        PIN_DIRECTION dir;
        const wchar_t* name;
        const wchar_t* id;
    } expected[] = {{PINDIR_INPUT, L"Input", L"Input"}, {PINDIR_OUTPUT, L"PCM Out", L"1"}};
    for (const auto& e : expected) {
        ComPtr<IPin> pin;
        ASSERT_EQ(S_OK, pins->Next(1, pin.Out(), nullptr));
        PIN_INFO info = {};
        ASSERT_EQ(S_OK, pin->QueryPinInfo(&info));
        // QueryPinInfo hands out a counted filter pointer. Without this Release the parser would
        // outlive the test.
        if (info.pFilter != nullptr)
            info.pFilter->Release();
        EXPECT_EQ(e.dir, info.dir);
        EXPECT_STREQ(e.name, info.achName);
        EXPECT_EQ(e.id, PinId(pin.Get()));
        ComPtr<IPin> found;
        EXPECT_EQ(S_OK, parser->FindPin(e.id, found.Out()));
        // The addresses must match: enumeration and lookup have to lead to the same pin object,
        // not to two that look alike.
        EXPECT_EQ(pin.Get(), found.Get());
    }
    ComPtr<IPin> none;
    // S_FALSE on the third request shows that there are exactly two pins. The lookups after it
    // show that neither a next number nor the output's display name passes as an id.
    EXPECT_EQ(S_FALSE, pins->Next(1, none.Out(), nullptr));
    EXPECT_EQ(VFW_E_NOT_FOUND, parser->FindPin(L"2", none.Out()));
    EXPECT_EQ(VFW_E_NOT_FOUND, parser->FindPin(L"PCM Out", none.Out()));

    // The tag properties as on the source; no file name to load.
    ComPtr<IAMMediaContent> content;
    ASSERT_EQ(S_OK, parser.As(__uuidof(IAMMediaContent), &content));
    BSTR title = nullptr;
    // No file means no title, reported as not found; the string is not set, so there is nothing to
    // free.
    EXPECT_EQ(VFW_E_NOT_FOUND, content->get_Title(&title));
    ComPtr<IFileSourceFilter> file;
    EXPECT_EQ(E_NOINTERFACE, parser.As(IID_IFileSourceFilter, &file));

    // A byte stream of any subtype may be offered; nothing is pushed into a pin that pulls.
    ComPtr<IPin> input = testsupport::PinOf(parser.Get(), PINDIR_INPUT);
    ASSERT_TRUE(input);
    AM_MEDIA_TYPE type = {};
    type.majortype = MEDIATYPE_Stream;
    // QueryAccept judges the major type alone, so even the WAVE subtype gets S_OK here. The bytes
    // are judged at connection, where a WAV stream is refused.
    for (const GUID& subtype : {testsupport::kApeStreamSubtype, GUID_NULL, MEDIASUBTYPE_WAVE}) {
        type.subtype = subtype;
        EXPECT_EQ(S_OK, input->QueryAccept(&type));
    }
    type.majortype = MEDIATYPE_Audio;
    type.subtype = MEDIASUBTYPE_PCM;
    // S_FALSE is how QueryAccept says no, and it counts as a success code, so the test compares
    // the exact value instead of using FAILED.
    EXPECT_EQ(S_FALSE, input->QueryAccept(&type));
    EXPECT_EQ(E_UNEXPECTED, input->EndOfStream());
    EXPECT_EQ(E_UNEXPECTED, input->BeginFlush());

    // Without a file the output has nothing to offer.
    ComPtr<IPin> output = testsupport::PinOf(parser.Get(), PINDIR_OUTPUT);
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(S_OK, output.As(IID_IMediaSeeking, &seeking));
    LONGLONG duration = 0;
    // The call succeeds even without a file and answers the largest time, which later tests use as
    // the sign that no file is held.
    EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
    EXPECT_EQ(graphtest::kMaxTime, duration);
    // Create returns a raw pointer with a reference that the test owns, hence the Release by hand
    // at the end.
    sinktest::TestSink* sink = sinktest::TestSink::Create();
    EXPECT_TRUE(FAILED(output->Connect(sink->InputPin(), nullptr)));
    sink->Release();
}

TEST_F(ParserTest, PlaysEveryFileAsTheSourceDoes) {
    // The system's reader in front: the same stream reaches the sink as from the source form,
    // and for a sound file it is the decoder's whole output.
    fixture::WriterOptions junk;
    // Bytes ahead of the APE data make the parser search for the signature instead of finding it
    // at offset 0; the ID3v2 option below does the same with a tag.
    junk.junkBytes = 5000;
    fixture::WriterOptions id3;
    id3.id3v2Bytes = 2048;
    // `intact` says whether the decoder gets through the file without a failed frame. It decides
    // below whether damaged-frame events must be absent or present.
    const struct {
        std::string what;
        std::wstring path;
        bool intact;
    } files[] = {
        {"real 16-bit stereo", Copy("v3990-l3000-stereo16.ape"), true},
        {"real, APE and ID3v1 tags", Copy("v3990-l3000-stereo16-apetag-id3v1.ape"), true},
        {"real, behind an ID3v2 tag", Copy("v3990-l3000-stereo16-id3v2.ape"), true},
        {"real level 5000", Copy("v3990-l5000-stereo16.ape"), true},
        {"real 24-bit mono", Copy("v3990-l2000-mono24-48k.ape"), true},
        {"real 8-bit mono", Copy("v3990-l2000-mono8-22k.ape"), true},
        {"one silent frame", Copy("v3960-l2000-header-only.ape"), true},
        {"legacy, every frame fails", Copy("v3900-l4000-header-only.ape"), false},
        {"writer, behind junk",
         graphtest::MakeWriterFile({2, 16, 44100, 1.0, 3990, 3000}, "parser-junk.ape", junk), true},
        {"writer, behind an ID3v2 tag",
         graphtest::MakeWriterFile({1, 8, 8000, 1.5, 3950, 1000}, "parser-id3.ape", id3), true},
        {"writer 24-bit", graphtest::MakeWriterFile({2, 24, 48000, 1.0, 3990, 5000}, "p24.ape"),
         true},
        {"writer, three damaged frames",
         graphtest::MakeDamagedWriterFile({2, 16, 44100, 1.0, 3990, 2000}, 8192,
                                          "parser-damaged.ape", {0, 3, 5}),
         false},
        {"writer, a damaged frame and one that cannot be read",
         graphtest::MakeDamagedWriterFile({2, 16, 44100, 1.0, 3990, 2000}, 8192,
                                          "parser-unread.ape", {0}, {1}),
         false},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        // An empty path means that the copy or the written file could not be made, which would
        // otherwise look like a fault of the filters.
        ASSERT_FALSE(f.path.empty());
        const Reference ref = graphtest::DecodeReference(f.path);
        ASSERT_TRUE(ref.ok);
        // Guards the table itself: a file meant to be damaged that decodes without error would no
        // longer test the damage path, though both runs would still agree.
        ASSERT_EQ(f.intact, ref.intact);
        const PlayedRun source = PlayThroughSource(f.path);
        // The temporary that FileReader returns lives until the end of the whole statement, so the
        // reader stays referenced through the entire run.
        const PlayedRun parser = PlayThroughParser(graphtest::FileReader(f.path).Get());
        EXPECT_TRUE(SameStream(source, parser));
        // SameStream would also accept two runs that both kept silent about the damage, so the
        // presence of events is checked against the table.
        EXPECT_EQ(f.intact, parser.damagedFrames.empty());
        // Agreement between the two forms does not show that either is right. This compares the
        // parser's stream with the decoder's own output, from block 0 at time 0 to the last block.
        EXPECT_TRUE(graphtest::CheckSegment(parser.log, 0, ref, 0, 0,
                                            static_cast<std::uint32_t>(ref.totalBlocks)));
    }
}

TEST_F(ParserTest, TheGraphInsertsTheParserAndASampleGrabberGetsTheDecodersBytes) {
    // The system's reader, a sample grabber for PCM and a null renderer, no clock: the graph
    // manager finds the parser itself to connect the reader to the grabber.
    const CLSID kSampleGrabber = {
        0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
    const CLSID kNullRenderer = {
        0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
    for (const char* name : {"v3990-l3000-stereo16-id3v2.ape", "v3990-l5000-stereo16.ape",
                             "v3990-l2000-mono24-48k.ape"}) {
        SCOPED_TRACE(name);
        const std::wstring path = Copy(name);
        const Reference ref = graphtest::DecodeReference(path);
        ASSERT_TRUE(ref.ok && ref.intact);
        // Declared outside the inner block because the grabber is given its address: the graph and
        // the filters are gone before the collector is read, and well before it is destroyed.
        graphtest::SampleCollector collector;
        {
            ComPtr<IGraphBuilder> graph;
            ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_IGraphBuilder, graph.OutVoid()));
            ComPtr<IBaseFilter> reader = graphtest::FileReader(path);
            ComPtr<IBaseFilter> grabber;
            ComPtr<IBaseFilter> renderer;
            ASSERT_EQ(S_OK, CoCreateInstance(kSampleGrabber, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_IBaseFilter, grabber.OutVoid()));
            ASSERT_EQ(S_OK, CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_IBaseFilter, renderer.OutVoid()));
            ComPtr<ISampleGrabber> grab;
            ASSERT_EQ(S_OK, grabber.As(__uuidof(ISampleGrabber), &grab));
            AM_MEDIA_TYPE type = {};
            type.majortype = MEDIATYPE_Audio;
            type.subtype = MEDIASUBTYPE_PCM;
            // Set before connecting, as it limits what the grabber's input takes. The reader
            // offers a byte stream, so the two cannot connect directly and something that yields
            // PCM must go between.
            ASSERT_EQ(S_OK, grab->SetMediaType(&type));
            // The 0 selects SampleCB, which passes whole media samples; 1 would select BufferCB.
            ASSERT_EQ(S_OK, grab->SetCallback(&collector, 0));
            ASSERT_TRUE(reader);
            ASSERT_EQ(S_OK, graph->AddFilter(reader.Get(), L"Reader"));
            ASSERT_EQ(S_OK, graph->AddFilter(grabber.Get(), L"Sample Grabber"));
            ASSERT_EQ(S_OK, graph->AddFilter(renderer.Get(), L"Null Renderer"));
            // IGraphBuilder::Connect may add filters from the registry to join two pins, so this
            // step depends on the module being registered. The parser is never added by the test
            // itself.
            ASSERT_EQ(S_OK, graph->Connect(testsupport::PinOf(reader.Get(), PINDIR_OUTPUT).Get(),
                                           testsupport::PinOf(grabber.Get(), PINDIR_INPUT).Get()));
            ASSERT_EQ(S_OK, graph->Connect(testsupport::PinOf(grabber.Get(), PINDIR_OUTPUT).Get(),
                                           testsupport::PinOf(renderer.Get(), PINDIR_INPUT).Get()));
            // The filter between the reader and the grabber is ours.
            ComPtr<IPin> readerPin = testsupport::PinOf(reader.Get(), PINDIR_OUTPUT);
            ComPtr<IPin> peer;
            ASSERT_EQ(S_OK, readerPin->ConnectedTo(peer.Out()));
            PIN_INFO info = {};
            ASSERT_EQ(S_OK, peer->QueryPinInfo(&info));
            // Takes over the reference that QueryPinInfo gave with pFilter: storing it through Out
            // adds none, so the smart pointer's release is the matching one.
            ComPtr<IBaseFilter> between;
            *between.Out() = info.pFilter;
            CLSID clsid = CLSID_NULL;
            between->GetClassID(&clsid);
            EXPECT_TRUE(IsEqualCLSID(testsupport::kParserClsid, clsid));

            ComPtr<IMediaFilter> media;
            ASSERT_EQ(S_OK, graph.As(IID_IMediaFilter, &media));
            // With no clock set, the samples are not held back until their time, and the file runs
            // as fast as it decodes.
            ASSERT_EQ(S_OK, media->SetSyncSource(nullptr));
            ComPtr<IMediaControl> control;
            ComPtr<IMediaEventEx> events;
            ASSERT_EQ(S_OK, graph.As(IID_IMediaControl, &control));
            ASSERT_EQ(S_OK, graph.As(IID_IMediaEventEx, &events));
            // Run may answer S_FALSE while the change of state is still under way, so any success
            // code is accepted.
            ASSERT_TRUE(SUCCEEDED(control->Run()));
            EXPECT_TRUE(graphtest::WaitForEvent(events.Get(), EC_COMPLETE, graphtest::kTimeoutMs));
            control->Stop();
            // Filters are taken out after Stop, from the renderer back to the reader. `between` is
            // in the list although the test did not add it, since the graph manager did.
            for (IBaseFilter* f : {renderer.Get(), grabber.Get(), between.Get(), reader.Get()})
                graph->RemoveFilter(f);
        }
        // The sizes are compared on their own so that a mismatch prints two numbers; the bytes go
        // through EXPECT_TRUE, which does not print the whole buffers.
        EXPECT_EQ(ref.pcm.size(), collector.bytes.size());
        EXPECT_TRUE(ref.pcm == collector.bytes);
    }
}

TEST_F(ParserTest, TruncatedFilesPlayAsWithTheSource) {
    // Cut inside the second frame, inside the last, and inside the seek table.
    const std::vector<std::uint8_t> whole =
        graphtest::ReadBytes(testsupport::RealFixture("v3990-l3000-stereo16.ape"));
    // The cut offsets below are chosen for this very file. The check fails early if the fixture is
    // replaced, when 50000 and 80000 could fall elsewhere.
    ASSERT_EQ(85212u, whole.size());
    for (std::size_t size : {std::size_t{50000}, std::size_t{80000}}) {
        SCOPED_TRACE(size);
        const std::wstring path = graphtest::WriteTempFile(
            "parser-cut-" + std::to_string(size) + ".ape",
            std::vector<std::uint8_t>(whole.begin(), whole.begin() + size));
        const PlayedRun source = PlayThroughSource(path);
        // Shows that the cut did harm: without a damaged frame the comparison after it would
        // merely repeat the one for whole files.
        EXPECT_FALSE(source.damagedFrames.empty());
        EXPECT_TRUE(SameStream(source, PlayThroughParser(graphtest::FileReader(path).Get())));
    }
}

TEST_F(ParserTest, CheckBytesGiveAnApeFileOurSubtype) {
    // A name without an APE extension, so that the reader goes by the file's first bytes.
    const std::wstring path = graphtest::WriteTempFile(
        "parser-by-content.bin",
        graphtest::ReadBytes(testsupport::RealFixture("v3990-l2000-mono8-22k.ape")));
    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildParserSinkGraph(graphtest::FileReader(path).Get(), &g));
    // In this graph g.source holds the parser, so its input pin tells which type the reader
    // offered and the connection settled on.
    ComPtr<IPin> input = testsupport::PinOf(g.source.Get(), PINDIR_INPUT);
    AM_MEDIA_TYPE type = {};
    ASSERT_EQ(S_OK, input->ConnectionMediaType(&type));
    EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Stream, type.majortype));
    EXPECT_TRUE(IsEqualGUID(testsupport::kApeStreamSubtype, type.subtype));
    // ConnectionMediaType fills in a copy whose format block belongs to the caller. A null pointer
    // is fine here, since CoTaskMemFree ignores it.
    CoTaskMemFree(type.pbFormat);
    const Reference ref =
        graphtest::DecodeReference(testsupport::RealFixture("v3990-l2000-mono8-22k.ape"));
    ASSERT_TRUE(ref.ok && ref.intact);
    // PlayToEnd releases the graph, so the look at the connection's type had to come first. The
    // reference comes from the fixture, whose bytes the renamed copy shares.
    EXPECT_EQ(ref.pcm, PlayToEnd(g).log.SampleBytes());
}

TEST_F(ParserTest, RefusesAStreamThatIsNotApeAndStaysUsable) {
    const fixture::Bytes wav = fixture::BuildWav(2, 16, 44100, fixture::Bytes(4000, 7));
    fixture::WriterOptions farJunk;
    // 0x100000 is 1048576, so the signature begins at byte 1048592.
    farJunk.junkBytes = 0x100000 + 16;  // the signature lies past the search window
    const fixture::Bytes distant = graphtest::WriterBytes({1, 16, 8000, 0.2, 3990, 1000}, farJunk);
    const fixture::Bytes link = fixture::BuildLinkFile("parser-image.ape", 0, 1000);
    // Near misses as well as plain strangers: "MACHINE" shares three of the signature's four bytes
    // and differs in the fourth, and the last case has all four but no header after them.
    const struct {
        const char* what;
        fixture::Bytes bytes;
    } cases[] = {
        {"a WAV file", wav},
        {"text", fixture::Bytes{'M', 'A', 'C', 'H', 'I', 'N', 'E', '\n'}},
        {"an empty file", {}},
        {"a link file", link},
        {"the signature past the search window", distant},
        {"only a signature", fixture::Bytes{'M', 'A', 'C', ' '}},
    };
    // One parser serves all the cases, so a refusal that left some state behind would show in a
    // later case or in the good connection at the end.
    ComPtr<IBaseFilter> parser;
    ASSERT_EQ(S_OK, testsupport::CreateFromModule(testsupport::kParserClsid, &parser));
    ComPtr<IPin> input = testsupport::PinOf(parser.Get(), PINDIR_INPUT);
    ComPtr<IPin> output = testsupport::PinOf(parser.Get(), PINDIR_OUTPUT);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Announcing our subtype must not help and an unknown one must not hurt: the decision
        // rests on the stream's content.
        for (const GUID& subtype : {testsupport::kApeStreamSubtype, GUID_NULL}) {
            TestReader* reader = TestReader::Create(c.bytes, subtype);
            EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, reader->OutputPin()->Connect(input.Get(), nullptr));
            ComPtr<IPin> peer;
            // A refusal must also leave the pin unconnected, or the next reader would be turned
            // away for the wrong reason.
            EXPECT_EQ(VFW_E_NOT_CONNECTED, input->ConnectedTo(peer.Out()));
            reader->Release();
        }
    }
    // An output pin that is not a stream reader's cannot feed the parser.
    ComPtr<IBaseFilter> source =
        testsupport::LoadedFilter(testsupport::RealFixture("v3990-l3000-stereo16.ape"));
    ASSERT_TRUE(source);
    EXPECT_TRUE(
        FAILED(testsupport::PinOf(source.Get(), PINDIR_OUTPUT)->Connect(input.Get(), nullptr)));

    // Refusals leave nothing behind: the same parser then takes an APE file.
    TestReader* reader = TestReader::Create(
        graphtest::ReadBytes(testsupport::RealFixture("v3990-l2000-mono8-22k.ape")), GUID_NULL);
    EXPECT_EQ(S_OK, reader->OutputPin()->Connect(input.Get(), nullptr));
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(S_OK, output.As(IID_IMediaSeeking, &seeking));
    LONGLONG duration = 0;
    EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
    // In units of 100 ns, so 3220000 is 322 ms. The duration is known as soon as the input is
    // connected, before the output has a peer.
    EXPECT_EQ(3220000, duration);
    // No graph manager is involved, so the test has to disconnect both ends itself; each call
    // clears its own pin.
    EXPECT_EQ(S_OK, input->Disconnect());
    EXPECT_EQ(S_OK, reader->OutputPin()->Disconnect());
    EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
    EXPECT_EQ(graphtest::kMaxTime, duration) << "the file goes with the connection";
    reader->Release();
}

TEST_F(ParserTest, ReadsThatFailOrComeBackShortAreShortFileReads) {
    // A reader that cuts short every read that reaches an offset inside the second frame plays
    // as the source form plays the file cut at that offset: the first frame whole, the rest as
    // the decoder delivers a file that ends there. A read that fails (or whose reader
    // contradicts itself) delivers nothing: the file seems to end where the bytes that reads
    // delivered end.
    const std::wstring path = testsupport::RealFixture("v3990-l3000-stereo16.ape");
    const std::vector<std::uint8_t> whole = graphtest::ReadBytes(path);
    ASSERT_EQ(85212u, whole.size());
    // In bytes from the start of the stream, and typed as LONGLONG to match the reader's offsets.
    constexpr LONGLONG kCut = 50000;
    for (Fault fault : {Fault::Short, Fault::Fail, Fault::ShortClaimingAll}) {
        SCOPED_TRACE(static_cast<int>(fault));
        TestReader* reader = TestReader::Create(whole, testsupport::kApeStreamSubtype);
        // Set before the graph is built, so the fault is in force while the parser reads the
        // headers too; those lie well below the offset and still come through.
        reader->SetFault(fault, kCut);
        const PlayedRun parser = PlayThroughParser(reader);
        // Asked while the test still owns its reference, before the Release below.
        const LONGLONG end = reader->DeliveredEnd();
        // Without a read that met the fault, the run would be an ordinary one and prove nothing.
        EXPECT_GT(reader->FaultedReads(), 0);
        reader->Release();
        ASSERT_GT(end, 30000) << "the fault came before the second frame";
        ASSERT_LE(end, kCut);
        // A short read still hands over its bytes up to the cut, so the end is exactly 50000. The
        // other faults lose the whole read that crosses it, so their end may lie lower, where the
        // last good read stopped.
        if (fault == Fault::Short) {
            EXPECT_EQ(kCut, end);
        }
        // The file is cut at `end`, not at kCut, so that the source form sees just the bytes that
        // the parser was given. Had the last good read ended at 45000, the file would be 45000
        // bytes long.
        const std::wstring cutPath = graphtest::WriteTempFile(
            "parser-faulted.ape",
            std::vector<std::uint8_t>(whole.begin(),
                                      whole.begin() + static_cast<std::ptrdiff_t>(end)));
        const PlayedRun cutFile = PlayThroughSource(cutPath);
        EXPECT_FALSE(cutFile.damagedFrames.empty());
        EXPECT_TRUE(SameStream(cutFile, parser));
    }
}

TEST_F(ParserTest, AReaderThatCannotReadTheHeadersIsRefused) {
    const std::vector<std::uint8_t> whole =
        graphtest::ReadBytes(testsupport::RealFixture("v3990-l3000-stereo16.ape"));
    ComPtr<IBaseFilter> parser;
    ASSERT_EQ(S_OK, testsupport::CreateFromModule(testsupport::kParserClsid, &parser));
    ComPtr<IPin> input = testsupport::PinOf(parser.Get(), PINDIR_INPUT);
    // The faults strike at different depths: the stream's length, the very first byte, a byte
    // after the signature, and a short read that stops after the four bytes of the signature.
    const struct {
        Fault fault;
        LONGLONG offset;
    } cases[] = {{Fault::LengthFails, 0}, {Fault::Fail, 0}, {Fault::Fail, 20}, {Fault::Short, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        SCOPED_TRACE(c.offset);
        TestReader* reader = TestReader::Create(whole, testsupport::kApeStreamSubtype);
        reader->SetFault(c.fault, c.offset);
        // A reader that fails gets the same answer as a stream that is not APE, and the parser is
        // used again for the next case.
        EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, reader->OutputPin()->Connect(input.Get(), nullptr));
        reader->Release();
    }
}

class ParserSeekingTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        m_path = Copy("v3990-l3000-stereo16.ape");
        m_ref = graphtest::DecodeReference(m_path);
        ASSERT_TRUE(m_ref.ok && m_ref.intact);
        // Milliseconds to units of 100 ns: 3550 ms becomes 35500000. The seek targets in the test
        // below all lie under that value.
        m_duration = static_cast<LONGLONG>(m_ref.lengthMs) * 10000;
    }
    // The stream since the last new segment starts at the block of `start` and runs to the
    // end of the file.
    ::testing::AssertionResult RestartedAt(const SinkLog& log, LONGLONG start) const {
        // The result is the index after the last new segment, so it is at least 1 when there is
        // one and 0 can mean "none". Samples from before the seek lie ahead of it and are left
        // out.
        const std::size_t from = graphtest::AfterLast(log, SinkEvent::NewSegment);
        if (from == 0)
            return ::testing::AssertionFailure() << "no new segment";
        return graphtest::CheckSegment(log, from, m_ref,
                                       graphtest::BlockOfTime(start, m_duration, m_ref.totalBlocks),
                                       start, static_cast<std::uint32_t>(m_ref.totalBlocks));
    }

    std::wstring m_path;
    Reference m_ref;
    LONGLONG m_duration = 0;
};

TEST_F(ParserSeekingTest, WhileRunningPausedAndStoppedTheNextSampleIsTheNewBlock) {
    struct Case {
        const char* what;
        FILTER_STATE state;
        LONGLONG start;
    };
    for (const Case& c : {Case{"running", State_Running, 27000000},
                          Case{"running, back to the start", State_Running, 0},
                          Case{"paused, held downstream", State_Paused, 21000000},
                          Case{"stopped", State_Stopped, 15000000}}) {
        SCOPED_TRACE(c.what);
        SinkGraph g;
        ASSERT_TRUE(graphtest::BuildParserSinkGraph(graphtest::FileReader(m_path).Get(), &g));
        EXPECT_EQ(m_duration, [&] {
            LONGLONG d = 0;
            g.seeking->GetDuration(&d);
            return d;
        }());
        if (c.state == State_Running) {
            g.sink->SetReceiveDelay(15);  // about a second for the whole file
            ASSERT_EQ(S_OK, graphtest::SetState(g.control.Get(), State_Running));
            ASSERT_TRUE(
                g.sink->WaitFor([](const SinkLog& l) { return l.Count(SinkEvent::Sample) >= 5; },
                                graphtest::kTimeoutMs));
        } else if (c.state == State_Paused) {
            g.sink->SetHoldWhilePaused(true);
            ASSERT_EQ(S_OK, g.control->Pause());
            // The seek is to find the streaming thread blocked in the first delivery.
            ASSERT_TRUE(g.sink->WaitUntilHolding(graphtest::kTimeoutMs));
        }
        EXPECT_EQ(S_OK, graphtest::SeekTo(g.seeking.Get(), c.start));
        if (c.state != State_Running) {
            ASSERT_EQ(S_OK, graphtest::SetState(g.control.Get(), State_Running));
        }
        ASSERT_TRUE(graphtest::WaitForEvent(g.events.Get(), EC_COMPLETE, graphtest::kTimeoutMs));
        const SinkLog log = g.sink->Snapshot();
        EXPECT_EQ(c.state != State_Stopped, log.Count(SinkEvent::BeginFlush) >= 1);
        EXPECT_EQ(c.start, log.Of(SinkEvent::NewSegment).back().start);
        EXPECT_TRUE(RestartedAt(log, c.start));
    }
}

}  // namespace
