// Building the sink graph, waiting for events and states, the reference decode through the
// codec linked into the test program, and writer files made with the fixture writer.
#include "graph_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "codec/factory/decoder_factory.h"
#include "writer/lib/link_file_writer.h"
#include "writer/lib/signal_generator.h"
#include "writer/lib/wav_file.h"

namespace graphtest {

// Builds DirectShow graphs around the filter under test and judges what reaches the test sink
// against the codec's own decode of the same file. A builder fills a SinkGraph step by step and
// ends in ConnectSink. The test then drives the graph with SetState and SeekTo, waits on its event
// queue, and hands the sink's log and a Reference to CheckSegment. Input files come from
// WriterBytes through WriteTempFile, which notes each path in one static list that is cleared when
// the program ends. Many helpers both record a test failure and return a failure value, because a
// recorded expectation does not stop the caller.
HRESULT SeekTo(IMediaSeeking* seeking, LONGLONG start) {
    return seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr,
                                 AM_SEEKING_NoPositioning);
}

LONGLONG MsToCompleteAfterSeek(IMediaSeeking* seeking, IMediaEventEx* events, LONGLONG start,
                               DWORD timeoutMs) {
    // The clock starts before the seek, so the result includes the seek call itself. WaitForEvent
    // starts its own clock, so the whole call may last longer than `timeoutMs` by that much.
    const DWORD begin = GetTickCount();
    if (SeekTo(seeking, start) != S_OK || !WaitForEvent(events, EC_COMPLETE, timeoutMs))
        return -1;
    // The unsigned tick difference is widened to LONGLONG, so a real duration cannot be mistaken
    // for -1.
    return GetTickCount() - begin;
}

// An earlier explicit Release does no harm: it leaves the members null, and the second run finds
// nothing to do.
SinkGraph::~SinkGraph() {
    Release();
}

// Takes a graph apart in order: streaming stops, the interfaces go, the filters leave the graph
// while it still exists, and the graph and filters are released last. Each member is tested first
// because a builder that gave up halfway leaves the later ones null.
void SinkGraph::Release() {
    if (control)
        control->Stop();
    pinSeeking.Reset();
    pin.Reset();
    seeking.Reset();
    events.Reset();
    control.Reset();
    if (graph) {
        if (reader)
            graph->RemoveFilter(reader.Get());
        if (source)
            graph->RemoveFilter(source.Get());
        if (sink != nullptr)
            graph->RemoveFilter(sink);
    }
    graph.Reset();
    reader.Reset();
    source.Reset();
    // The sink is a plain pointer, so the reference held here is dropped by hand, and the null
    // that follows keeps a second call from dropping it again.
    if (sink != nullptr)
        sink->Release();
    sink = nullptr;
}

namespace {

// The sink added beside `out->source` (already in the graph), connected to its output pin,
// and the graph's interfaces.
bool ConnectSink(SinkGraph* out) {
    // Stored in `out` before anything can fail, so SinkGraph::Release drops the sink even when the
    // connection is refused.
    out->sink = sinktest::TestSink::Create();
    EXPECT_EQ(S_OK, out->graph->AddFilter(out->sink, L"Test sink"));
    out->pin = testsupport::PinOf(out->source.Get(), PINDIR_OUTPUT);
    if (!out->pin)
        return false;
    // Connect, unlike ConnectDirect, lets the graph manager put other filters between the two pins
    // when they do not agree directly.
    HRESULT hr = out->graph->Connect(out->pin.Get(), out->sink->InputPin());
    EXPECT_EQ(S_OK, hr) << "cannot connect the pin to the sink";
    if (FAILED(hr))
        return false;
    EXPECT_EQ(S_OK, out->graph.As(IID_IMediaControl, &out->control));
    EXPECT_EQ(S_OK, out->graph.As(IID_IMediaEventEx, &out->events));
    EXPECT_EQ(S_OK, out->graph.As(IID_IMediaSeeking, &out->seeking));
    EXPECT_EQ(S_OK, out->pin.As(IID_IMediaSeeking, &out->pinSeeking));
    // All four interfaces are required here, so tests can use them without checking for null after
    // a successful build.
    return out->control && out->events && out->seeking && out->pinSeeking;
}

// COM must already be initialised on the calling thread, or CoCreateInstance fails. SUCCEEDED is
// tested apart from the expectation, which records a failure but does not return.
bool NewGraph(SinkGraph* out) {
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, out->graph.OutVoid());
    EXPECT_EQ(S_OK, hr) << "no filter graph manager";
    return SUCCEEDED(hr);
}

}  // namespace

// The source is added to the graph before ConnectSink runs, since the graph manager connects pins
// of filters it holds. On failure `out` stays partly filled and its destructor cleans up.
bool BuildSinkGraph(const std::wstring& path, SinkGraph* out) {
    if (!NewGraph(out))
        return false;
    out->source = testsupport::LoadedFilter(path);
    if (!out->source)
        return false;
    EXPECT_EQ(S_OK, out->graph->AddFilter(out->source.Get(), L"APE source"));
    return ConnectSink(out);
}

ComPtr<IBaseFilter> FileReader(const std::wstring& path) {
    ComPtr<IBaseFilter> reader;
    HRESULT hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reader.OutVoid());
    EXPECT_EQ(S_OK, hr) << "no stream reader";
    if (FAILED(hr))
        return {};
    ComPtr<IFileSourceFilter> file;
    EXPECT_EQ(S_OK, reader.As(IID_IFileSourceFilter, &file));
    if (!file)
        return {};
    hr = file->Load(path.c_str(), nullptr);
    EXPECT_EQ(S_OK, hr) << "the stream reader cannot load the file";
    // The reader is handed out only after Load has succeeded; on the other paths the local ComPtr
    // gives its reference back.
    return SUCCEEDED(hr) ? reader : ComPtr<IBaseFilter>();
}

bool BuildParserSinkGraph(IBaseFilter* reader, SinkGraph* out) {
    if (reader == nullptr || !NewGraph(out))
        return false;
    // The caller keeps its own reference. The raw pointer stored through Out() adds none, so this
    // AddRef pays for the release that `out->reader` makes later.
    reader->AddRef();
    *out->reader.Out() = reader;
    HRESULT hr = testsupport::CreateFromModule(testsupport::kParserClsid, &out->source);
    EXPECT_EQ(S_OK, hr) << "no parser";
    if (FAILED(hr))
        return false;
    EXPECT_EQ(S_OK, out->graph->AddFilter(reader, L"Reader"));
    EXPECT_EQ(S_OK, out->graph->AddFilter(out->source.Get(), L"APE parser"));
    ComPtr<IPin> readerPin = testsupport::PinOf(reader, PINDIR_OUTPUT);
    ComPtr<IPin> input = testsupport::PinOf(out->source.Get(), PINDIR_INPUT);
    if (!readerPin || !input)
        return false;
    // A direct connection with no media type given: the two pins must agree by themselves, so a
    // refusal by the parser shows up as a failure and is not bridged by another filter.
    hr = out->graph->ConnectDirect(readerPin.Get(), input.Get(), nullptr);
    EXPECT_EQ(S_OK, hr) << "the parser refuses the reader";
    return SUCCEEDED(hr) && ConnectSink(out);
}

// Events are taken off the queue as they are skipped, so a later wait cannot find them again. A
// timeout of 0 returns false without looking at the queue.
bool WaitForEvent(IMediaEventEx* events, long code, DWORD timeoutMs, LONG_PTR* param1) {
    const DWORD begin = GetTickCount();
    for (;;) {
        long got = 0;
        LONG_PTR p1 = 0;
        LONG_PTR p2 = 0;
        // Unsigned subtraction gives the right elapsed time even when the tick count wraps around
        // to zero during the wait.
        DWORD elapsed = GetTickCount() - begin;
        if (elapsed >= timeoutMs)
            return false;
        DWORD wait = timeoutMs - elapsed;
        // Waits in slices of at most 100 ms, the last one cut to what remains: a timeout of 250 ms
        // with no events gives waits of about 100, 100 and 50.
        if (events->GetEvent(&got, &p1, &p2, wait < 100 ? wait : 100) == S_OK) {
            // Freed before the code is compared, so skipped events give up their parameters too.
            // `*param1` is therefore set after the free and is meaningful just for events whose
            // parameter is a plain number, such as the result code of EC_COMPLETE.
            events->FreeEventParams(got, p1, p2);
            if (got == code) {
                if (param1 != nullptr)
                    *param1 = p1;
                return true;
            }
        }
    }
}

DWORD PlayToCompletion(IGraphBuilder* graph, DWORD timeoutMs) {
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> events;
    if (FAILED(graph->QueryInterface(IID_IMediaControl, control.OutVoid())) ||
        FAILED(graph->QueryInterface(IID_IMediaEventEx, events.OutVoid())))
        return 0;
    const DWORD begin = GetTickCount();
    // FAILED rather than a comparison with S_OK, because Run returns S_FALSE while filters are
    // still getting ready.
    if (FAILED(control->Run()))
        return 0;
    const bool complete = WaitForEvent(events.Get(), EC_COMPLETE, timeoutMs);
    const DWORD elapsed = GetTickCount() - begin;
    control->Stop();
    // 0 is kept for failure, so a run that ends within one clock tick is reported as 1 ms.
    return complete ? (elapsed == 0 ? 1 : elapsed) : 0;
}

// Unlike WaitForEvent, keeps what it passes over. On a timeout it records the failure and still
// returns the events seen so far. Their parameters are already freed, so any that were strings or
// interface pointers must not be followed.
std::vector<GraphEvent> EventsUntil(IMediaEventEx* events, long code, DWORD timeoutMs) {
    std::vector<GraphEvent> seen;
    const DWORD begin = GetTickCount();
    // The limit is checked between waits of up to 100 ms, so the call may overrun it by about one
    // such wait.
    while (GetTickCount() - begin < timeoutMs) {
        GraphEvent e = {};
        if (events->GetEvent(&e.code, &e.param1, &e.param2, 100) != S_OK)
            continue;
        events->FreeEventParams(e.code, e.param1, e.param2);
        seen.push_back(e);
        if (e.code == code)
            return seen;
    }
    ADD_FAILURE() << "no event " << code << " within " << timeoutMs << " ms";
    return seen;
}

HRESULT SetState(IMediaControl* control, FILTER_STATE state) {
    // Any state other than running or paused is treated as a request to stop.
    HRESULT hr = state == State_Running  ? control->Run()
                 : state == State_Paused ? control->Pause()
                                         : control->Stop();
    if (FAILED(hr))
        return hr;
    OAFilterState now = State_Stopped;
    // A renderer that waits for data finishes its transition later: bounded wait.
    for (int i = 0; i < 100; i++) {
        // At most 100 tries of up to 100 ms each, about 10 seconds in all.
        hr = control->GetState(100, &now);
        // Both tests are needed: during a transition GetState returns a success code that is not
        // S_OK, so SUCCEEDED would accept a change that is still under way.
        if (hr == S_OK && now == state)
            return S_OK;
    }
    return E_FAIL;
}

std::vector<std::uint8_t> Reference::Blocks(std::uint32_t first, std::uint32_t count) const {
    // Both ends are clamped to the data. With 4 bytes per block and 100 bytes of PCM, blocks 20 to
    // 29 give bytes 80 to 100, which is 5 blocks, and a start at block 30 gives an empty result.
    // Widening to size_t comes before the multiplication, so in a 64-bit build the product is not
    // cut to 32 bits.
    const std::size_t begin = std::min<std::size_t>(pcm.size(), std::size_t{first} * bytesPerBlock);
    const std::size_t end =
        std::min<std::size_t>(pcm.size(), begin + std::size_t{count} * bytesPerBlock);
    return std::vector<std::uint8_t>(pcm.begin() + static_cast<std::ptrdiff_t>(begin),
                                     pcm.begin() + static_cast<std::ptrdiff_t>(end));
}

Reference DecodeReference(const std::wstring& path) {
    Reference ref;
    ape::CodecError error = 0;
    ape::Decoder* decoder =
        ape::OpenDecoder(reinterpret_cast<const char16_t*>(path.c_str()), &error);
    // `ok` stays false just for a file that does not open. Errors while decoding clear `intact`
    // instead.
    if (decoder == nullptr)
        return ref;
    ref.sampleRate = static_cast<std::int32_t>(decoder->Query(ape::SampleRate));
    ref.channels = static_cast<std::int32_t>(decoder->Query(ape::Channels));
    ref.bits = static_cast<std::int32_t>(decoder->Query(ape::BitsPerSample));
    ref.totalBlocks = static_cast<std::int32_t>(decoder->Query(ape::DecodeTotalBlocks));
    ref.lengthMs = static_cast<std::int32_t>(decoder->Query(ape::DecodeLengthMs));
    // Whole bytes per sample times channels: 24-bit stereo gives 3 x 2 = 6. A result of 0 skips
    // the decoding below, which would have no buffer to fill.
    ref.bytesPerBlock = static_cast<std::uint32_t>((ref.bits >> 3) * ref.channels);
    ref.intact = ref.bytesPerBlock > 0;
    if (ref.bytesPerBlock > 0) {
        std::vector<std::uint8_t> chunk(std::size_t{4096} * ref.bytesPerBlock);
        for (;;) {
            std::int32_t got = 0;
            // An error does not end the loop, since the decoder may still deliver blocks after a
            // failed frame. The loop ends when no blocks come back.
            if (decoder->DecodeBlocks(chunk.data(), 4096, &got) != 0)
                ref.intact = false;
            if (got <= 0)
                break;
            // Copies the delivered blocks alone; the rest of `chunk` still holds bytes of an
            // earlier pass.
            ref.pcm.insert(ref.pcm.end(), chunk.begin(),
                           chunk.begin() + static_cast<std::ptrdiff_t>(got) * ref.bytesPerBlock);
        }
    }
    delete decoder;
    ref.ok = true;
    return ref;
}

::testing::AssertionResult CheckSegment(const sinktest::SinkLog& log, std::size_t from,
                                        const Reference& ref, std::uint32_t firstBlock,
                                        REFERENCE_TIME segmentStart, std::uint32_t endBlock) {
    using sinktest::SinkEvent;
    // The next block expected. It moves on only after a sample has passed all checks, so a gap or
    // a repeat fails at the first sample affected. `ref.bytesPerBlock` must not be 0, because it
    // divides below.
    std::uint32_t position = firstBlock;
    bool first = true;
    int ends = 0;
    const std::uint32_t bpb = ref.bytesPerBlock;
    // Reads to the end of the log, so the log must hold no later segment. AfterLast gives a
    // fitting `from` after an event such as a flush.
    for (std::size_t i = from; i < log.events.size(); i++) {
        const SinkEvent& e = log.events[i];
        if (e.kind == SinkEvent::EndOfStream) {
            ends++;
            continue;
        }
        if (e.kind != SinkEvent::Sample)
            continue;
        if (ends > 0)
            return ::testing::AssertionFailure() << "sample after end of stream, event " << i;
        const std::uint32_t blocks = static_cast<std::uint32_t>(e.length / bpb);
        const std::uint32_t room = static_cast<std::uint32_t>(e.bufferSize) / bpb;
        // The inner min keeps the unsigned subtraction from wrapping once `position` has passed
        // `endBlock`. With 4-byte blocks, a 4098-byte buffer has room for 1024. At block 2048 of a
        // segment ending at 2500, 452 are expected.
        const std::uint32_t expected = std::min(room, endBlock - std::min(endBlock, position));
        // `blocks == 0` also rejects an empty sample at the segment's end, where the expected
        // count is itself 0.
        if (e.length % bpb != 0 || blocks != expected || blocks == 0)
            return ::testing::AssertionFailure()
                   << "sample at block " << position << " holds " << e.length << " bytes, "
                   << "expected " << expected << " blocks of " << bpb;
        // Stamps count from the segment's start, so adding `segmentStart` gives file time. At
        // 44100 Hz and a segment start of 5,000,000, block 44100 lies at 10,000,000 and must be
        // stamped 5,000,000.
        if (!e.hasTime || !e.hasStop ||
            !IsTimeOfBlock(e.start + segmentStart, position, ref.sampleRate) ||
            !IsTimeOfBlock(e.stop + segmentStart, position + blocks, ref.sampleRate))
            return ::testing::AssertionFailure()
                   << "sample at block " << position << " stamped " << e.start << ".." << e.stop
                   << ", expected " << TimeOfBlock(position, ref.sampleRate) - segmentStart << ".."
                   << TimeOfBlock(position + blocks, ref.sampleRate) - segmentStart;
        if (e.discontinuity != first)
            return ::testing::AssertionFailure()
                   << "sample at block " << position << " discontinuity " << e.discontinuity;
        const std::vector<std::uint8_t> want = ref.Blocks(position, blocks);
        // The length is compared first: a reference that ends early returns fewer bytes, and
        // std::equal looks only as far as `want` reaches.
        if (want.size() != e.length ||
            !std::equal(want.begin(), want.end(),
                        log.bytes.begin() + static_cast<std::ptrdiff_t>(e.offset)))
            return ::testing::AssertionFailure()
                   << "bytes of the sample at block " << position << " differ from the decoder's";
        position += blocks;
        first = false;
    }
    // Catches a segment that stops too soon, which the checks on single samples cannot notice.
    if (position != endBlock)
        return ::testing::AssertionFailure()
               << "the segment ends at block " << position << ", expected " << endBlock;
    if (ends != 1)
        return ::testing::AssertionFailure() << ends << " end-of-stream notices, expected 1";
    return ::testing::AssertionSuccess();
}

std::size_t AfterLast(const sinktest::SinkLog& log, sinktest::SinkEvent::Kind kind) {
    // `i` is one past the event examined, so the unsigned counter can run down to 0 without
    // wrapping, and it is already the answer: a last match at index 2 returns 3.
    for (std::size_t i = log.events.size(); i > 0; i--)
        if (log.events[i - 1].kind == kind)
            return i;
    return 0;
}

// Stream times count 100 ns units.
constexpr std::uint64_t kUnitsPerSecond = 10000000;

std::uint32_t BlockOfTime(REFERENCE_TIME time, REFERENCE_TIME duration, std::int32_t total) {
    if (time <= 0 || duration <= 0 || total <= 0)
        return 0;
    // time x total / duration in whole numbers, split so that no product overflows.
    const auto blocks = static_cast<std::uint64_t>(total);
    const auto t = static_cast<std::uint64_t>(time);
    const auto d = static_cast<std::uint64_t>(duration);
    // With time = q x duration + r, the result is q x total + r x total / duration, and only the
    // last division truncates. For 441,000 blocks in 100,000,000 units, time 25,000,000 gives q =
    // 0 and block 110,250.
    const std::uint64_t block = t / d * blocks + t % d * blocks / d;
    // A time at or past the duration gives at least `total`, which is cut to `total`, one past the
    // last block.
    return block >= blocks ? static_cast<std::uint32_t>(blocks) : static_cast<std::uint32_t>(block);
}

REFERENCE_TIME TimeOfBlock(std::uint64_t block, std::int32_t sampleRate) {
    const auto rate = static_cast<std::uint64_t>(sampleRate);
    // Whole seconds and the remainder are converted apart, which keeps the products small. At
    // 44100 Hz block 44101 is 1 second and 1 block: 10,000,000 + 226 = 10,000,226. The rate must
    // be positive, since it divides.
    return static_cast<REFERENCE_TIME>(block / rate * kUnitsPerSecond +
                                       block % rate * kUnitsPerSecond / rate);
}

bool IsTimeOfBlock(REFERENCE_TIME stamp, std::uint64_t block, std::int32_t sampleRate) {
    const REFERENCE_TIME exact = TimeOfBlock(block, sampleRate);
    // True when the division in TimeOfBlock leaves no remainder. At 44100 Hz block 441 falls
    // exactly on 100,000, so 99,999 is accepted too; block 1 falls on 226.76, so 226 alone is
    // accepted.
    const bool whole = block % static_cast<std::uint64_t>(sampleRate) * kUnitsPerSecond %
                           static_cast<std::uint64_t>(sampleRate) ==
                       0;
    return stamp == exact || (whole && stamp == exact - 1);
}

namespace {

// Files made in the run, deleted with their folder when the program ends.
struct TempFiles {
    // Empty until TempFolder is first called, which also tells the destructor whether there is a
    // folder to remove.
    std::wstring folder;
    std::vector<std::wstring> files;
    ~TempFiles() {
        // Files go first because RemoveDirectoryW removes only an empty folder. A path listed
        // twice does no harm: its second deletion simply fails.
        for (const std::wstring& f : files) DeleteFileW(f.c_str());
        if (!folder.empty())
            RemoveDirectoryW(folder.c_str());
    }
};

TempFiles& Temp() {
    // Built on first use and destroyed at normal program exit. When Bounded ends the process after
    // a deadlock, this destructor does not run and the folder stays behind.
    static TempFiles temp;
    return temp;
}

}  // namespace

std::wstring TempFolder() {
    TempFiles& temp = Temp();
    if (temp.folder.empty()) {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        // The process id keeps test programs that run at the same time apart. GetTempPathW ends
        // its path with a backslash, so the name follows directly.
        temp.folder = std::wstring(base) + L"ape-graph-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(temp.folder.c_str(), nullptr);
    }
    return temp.folder;
}

std::string Describe(const WriterFormat& f) {
    char text[96];
    // The length in seconds is not part of the text, so formats that differ in nothing else get
    // the same description.
    std::snprintf(text, sizeof(text), "%dch_%dbit_%dHz_v%d_l%d", f.channels, f.bits,
                  static_cast<int>(f.sampleRate), f.version, f.level);
    return text;
}

std::wstring WriteTempFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // Widens the name character by character, which is right for ASCII names only.
    std::wstring path = TempFolder() + L"\\" + std::wstring(name.begin(), name.end());
    // CREATE_ALWAYS replaces a file of the same name, which MakeDamagedWriterFile relies on when
    // it writes its file twice. Sharing nothing, the call fails while the file is still open
    // elsewhere.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return L"";
    DWORD written = 0;
    BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    // Noted before the result is checked, so a file that was only partly written is deleted at the
    // end as well.
    Temp().files.push_back(path);
    if (!ok || written != bytes.size())
        return L"";
    return path;
}

std::wstring MakeLinkedImage(const WriterFormat& format, const std::string& imageName,
                             const std::string& linkName, std::int64_t start, std::int64_t finish) {
    if (MakeWriterFile(format, imageName).empty())
        return L"";
    // The link is given the bare image name, not a path; both files land in the run's folder.
    return WriteTempFile(linkName, fixture::BuildLinkFile(imageName, start, finish));
}

int RunPlayer(const std::wstring& args, std::wstring* output) {
    // The program path is quoted because it may contain spaces. `args` is passed on as it stands,
    // so callers quote their own paths.
    const std::wstring command = L"\"" + testsupport::WindowsPath(APE_PLAYER_PATH) + L"\" " + args;
    if (output == nullptr)
        return testsupport::RunProgram(command);
    // One fixed name per process, so two calls that capture output must not overlap. The file is
    // not in the cleanup list and is deleted below, before the folder has to be empty.
    const std::wstring outputPath = TempFolder() + L"\\player-output.txt";
    const int code = testsupport::RunProgram(command, outputPath);
    const std::vector<std::uint8_t> bytes = ReadBytes(outputPath);
    DeleteFileW(outputPath.c_str());
    // One UTF-16 unit per byte is always enough room: a two-byte UTF-8 letter takes one unit and a
    // four-byte one takes two. The string is cut to the real count afterwards.
    output->assign(bytes.size(), L'\0');
    const int units = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(bytes.data()),
                                          static_cast<int>(bytes.size()), &(*output)[0],
                                          static_cast<int>(output->size()));
    output->resize(units > 0 ? static_cast<std::size_t>(units) : 0);
    return code;
}

std::vector<std::uint8_t> ReadBytes(const std::wstring& path) {
    std::vector<std::uint8_t> bytes;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    bytes.resize(GetFileSize(h, nullptr));
    DWORD got = 0;
    // All or nothing: a short read clears the buffer, so callers do not compare against a tail of
    // zeros.
    if (!ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) ||
        got != bytes.size())
        bytes.clear();
    CloseHandle(h);
    return bytes;
}

std::wstring PrivateCopy(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    // The name alone decides the target, so files of the same name from different folders replace
    // one another here.
    const std::wstring copy =
        TempFolder() + L"\\" + (slash == std::wstring::npos ? path : path.substr(slash + 1));
    if (!CopyFileW(path.c_str(), copy.c_str(), FALSE))
        return L"";
    Temp().files.push_back(copy);
    return copy;
}

// The extern declarations in the header give these arrays external linkage; a namespace-scope
// const would otherwise be private to this source file.
const char kTaggedTitle[] = "A title longer than the thirty letters of an ID3v1 tag";
const char kTaggedArtist[] = "Someone";

fixture::WriterOptions ApeTagThenId3v1(bool id3v1) {
    fixture::WriterOptions options;
    options.apeTag = {{"Title", kTaggedTitle}, {"Artist", kTaggedArtist}};
    options.id3v1 = id3v1;
    // A text of its own, not the start of kTaggedTitle, so the title that a reader reports shows
    // which tag it came from.
    options.id3v1Title = "An ID3v1 title";
    return options;
}

std::wstring AsciiText(const char* text) {
    return std::wstring(text, text + std::strlen(text));
}

fixture::Bytes WriterBytes(const WriterFormat& f, fixture::WriterOptions options) {
    // Rounded to the nearest block, not truncated: 0.5 s at 11025 Hz is 5512.5 and gives 5513.
    const auto blocks = static_cast<std::int64_t>(std::llround(f.seconds * f.sampleRate));
    try {
        // The arguments are the format's values and constants. MakeDamagedWriterFile depends on
        // equal formats giving equal audio, since it compares the resulting files byte by byte.
        fixture::Bytes pcm = fixture::GeneratePcm(fixture::Signal::Music, f.channels, f.bits,
                                                  blocks, 1234, f.sampleRate);
        fixture::PcmAudio audio =
            fixture::ParseWav(fixture::BuildWav(f.channels, f.bits, f.sampleRate, pcm));
        // `options` is a by-value copy, so the caller's version and level stay as they were.
        options.version = f.version;
        options.level = f.level;
        return fixture::WriteApe(audio, options);
    } catch (const std::exception& e) {
        // A writer exception becomes a test failure and an empty result, which MakeWriterFile
        // takes as the sign to write no file.
        ADD_FAILURE() << "writer: " << e.what();
        return {};
    }
}

std::wstring MakeDamagedWriterFile(const WriterFormat& format, std::int32_t blocksPerFrame,
                                   const std::string& name, const std::vector<int>& damaged,
                                   const std::vector<int>& unread) {
    fixture::WriterOptions options;
    options.blocksPerFrame = blocksPerFrame;
    fixture::Bytes merged = WriterBytes(format, options);
    // Each damaged file is compared with this untouched copy, because `merged` already carries the
    // damage of earlier rounds.
    const fixture::Bytes sound = merged;
    for (int frame : damaged) {
        // Overwrites the previous round's frame, so each file built here has one damaged frame. A
        // byte that differs from `sound` is then carried into `merged`.
        options.damageFrame = frame;
        const fixture::Bytes one = WriterBytes(format, options);
        EXPECT_EQ(sound.size(), one.size());
        for (std::size_t i = 0; i < std::min(one.size(), merged.size()); i++)
            if (one[i] != sound[i])
                merged[i] = one[i];
    }
    // Written before the seek table is changed, because the offsets are read back by opening this
    // file with the decoder.
    const std::wstring path = WriteTempFile(name, merged);
    if (unread.empty() || path.empty())
        return path;
    // The seek table lies before the first frame and holds each frame's offset.
    std::vector<std::uint32_t> offsets;
    {
        // The inner scope closes the decoder before the file is written again under the same name;
        // WriteTempFile could not replace it while it is open.
        ape::CodecError error = 0;
        std::unique_ptr<ape::Decoder> decoder(
            ape::OpenDecoder(reinterpret_cast<const char16_t*>(path.c_str()), &error));
        if (!decoder)
            return L"";
        const auto frames = static_cast<int>(decoder->Query(ape::TotalFrames));
        for (int frame = 0; frame < frames; frame++)
            offsets.push_back(static_cast<std::uint32_t>(decoder->Query(ape::SeekByte, frame)));
    }
    if (offsets.empty())
        return L"";
    // The search stops at the first frame, so audio bytes that happen to equal an offset are not
    // taken for a table entry.
    const auto tableEnd = merged.begin() + offsets[0];
    for (int frame : unread) {
        // at() throws for a frame number the file does not have.
        const std::uint32_t offset = offsets.at(static_cast<std::size_t>(frame));
        // The entry as stored, lowest byte first: offset 0x00012345 is searched for as 45 23 01
        // 00.
        const std::uint8_t entry[4] = {
            static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8),
            static_cast<std::uint8_t>(offset >> 16), static_cast<std::uint8_t>(offset >> 24)};
        const auto at = std::search(merged.begin(), tableEnd, entry, entry + 4);
        EXPECT_NE(tableEnd, at) << "no seek-table entry for frame " << frame;
        if (at == tableEnd)
            return L"";
        // 1000 bytes beyond the end: for a file of 50,000 bytes the entry becomes 51,000, stored
        // as 38 C7 00 00. The file's size and its other entries do not change.
        const auto past = static_cast<std::uint32_t>(merged.size()) + 1000;
        for (int k = 0; k < 4; k++) at[k] = static_cast<std::uint8_t>(past >> (8 * k));
    }
    return WriteTempFile(name, merged);
}

std::wstring MakeWriterFile(const WriterFormat& f, const std::string& name,
                            const fixture::WriterOptions& options) {
    const fixture::Bytes bytes = WriterBytes(f, options);
    return bytes.empty() ? L"" : WriteTempFile(name, bytes);
}

}  // namespace graphtest
