// Graph helpers of the streaming, seeking and render tests: a filter graph holding our
// filter on a file and the test sink connected to its pin, waiting for graph events, the
// codec's own decode of a file for comparison, and writer files made at test time.
#pragma once

#include <dshow.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "test_sink_filter.h"
#include "test_support.h"
#include "writer/lib/ape_file_writer.h"

namespace graphtest {

using testsupport::ComPtr;

// How long a test waits for a graph to play, seek or change state before it fails.
constexpr DWORD kTimeoutMs = 60000;
// A stop time past every file's end.
constexpr LONGLONG kMaxTime = 0x3FFFFFFFFFFFFFFFLL;

// An absolute seek of the start alone, through `seeking` (the graph's or a pin's).
HRESULT SeekTo(IMediaSeeking* seeking, LONGLONG start);

// Seeks a running graph to `start` and waits at most `timeoutMs` for its EC_COMPLETE: the
// milliseconds that took, or -1 when the seek failed or the graph did not complete in time.
LONGLONG MsToCompleteAfterSeek(IMediaSeeking* seeking, IMediaEventEx* events, LONGLONG start,
                               DWORD timeoutMs);

// Our source on a file (or our parser behind a stream reader), connected to a TestSink, in a
// graph of the system's graph manager.
struct SinkGraph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> events;
    ComPtr<IMediaSeeking> seeking;  // the graph's
    ComPtr<IBaseFilter> reader;     // the stream reader in front of a parser, else null
    ComPtr<IBaseFilter> source;     // the filter whose output pin feeds the sink
    ComPtr<IPin> pin;
    ComPtr<IMediaSeeking> pinSeeking;  // the pin's own
    sinktest::TestSink* sink = nullptr;

    SinkGraph() = default;
    SinkGraph(const SinkGraph&) = delete;
    SinkGraph& operator=(const SinkGraph&) = delete;
    ~SinkGraph();
    // Stops the graph and releases everything.
    void Release();
};

// Builds the graph (fails the test and returns false when it cannot).
bool BuildSinkGraph(const std::wstring& path, SinkGraph* out);
// The system's stream reader (its asynchronous file reader) loaded with `path`; null, failing
// the test, when it cannot be made. The reader shares a file only with other readers, so
// give it a private copy of a file that other tests play through the source form (which
// opens files for writing too).
ComPtr<IBaseFilter> FileReader(const std::wstring& path);
// Our parser, straight from the module, behind `reader` (connected directly to its output pin)
// and connected to a TestSink. Fails the test and returns false when it cannot be built.
bool BuildParserSinkGraph(IBaseFilter* reader, SinkGraph* out);

// Waits for `code` among the graph's events, at most timeoutMs; other events are skipped.
bool WaitForEvent(IMediaEventEx* events, long code, DWORD timeoutMs, LONG_PTR* param1 = nullptr);
// Runs the built graph until EC_COMPLETE, at most timeoutMs, and stops it: the milliseconds
// it took (0 when it never came).
DWORD PlayToCompletion(IGraphBuilder* graph, DWORD timeoutMs);
// Every event up to and including the first `code` (fails the test when it does not come
// within timeoutMs).
struct GraphEvent {
    long code;
    LONG_PTR param1;
    LONG_PTR param2;
};
std::vector<GraphEvent> EventsUntil(IMediaEventEx* events, long code, DWORD timeoutMs);
// Sets a state and waits (bounded) until the graph reports it.
HRESULT SetState(IMediaControl* control, FILTER_STATE state);

// Waits until `done()` holds, looking again every few milliseconds, at most timeoutMs;
// whether it held. For states that no event announces (a clock that has moved, a position
// that playing has reached).
template <typename Done>
bool WaitUntil(Done done, DWORD timeoutMs) {
    const DWORD begin = GetTickCount();
    while (!done()) {
        if (GetTickCount() - begin > timeoutMs)
            return false;
        Sleep(5);
    }
    return true;
}

// Runs `body` on a thread of its own; a body that does not end in time is a deadlock, and
// the program ends with a failure instead of hanging.
template <typename Body>
void Bounded(DWORD timeoutMs, Body body) {
    struct Context {
        Body* body;
        static DWORD WINAPI Run(LPVOID p) {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            (*static_cast<Context*>(p)->body)();
            CoUninitialize();
            return 0;
        }
    } context{&body};
    HANDLE thread = CreateThread(nullptr, 0, &Context::Run, &context, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    if (WaitForSingleObject(thread, timeoutMs) == WAIT_TIMEOUT) {
        std::fprintf(stderr, "deadlock: the operations did not finish in %lu ms\n",
                     static_cast<unsigned long>(timeoutMs));
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    CloseHandle(thread);
}

// The codec's decode of a whole file, and what the filter reports of it.
struct Reference {
    bool ok = false;
    std::uint32_t bytesPerBlock = 0;
    std::int32_t sampleRate = 0;
    std::int32_t channels = 0;
    std::int32_t bits = 0;
    std::int32_t totalBlocks = 0;  // of the decoder's range (a link file's range)
    std::int32_t lengthMs = 0;
    // Every frame passed its check: the bytes are the audio itself, not silence put in the
    // place of failed frames.
    bool intact = false;
    std::vector<std::uint8_t> pcm;  // every block the decoder delivers
    // The bytes of `count` blocks from block `first` (clamped to what exists).
    std::vector<std::uint8_t> Blocks(std::uint32_t first, std::uint32_t count) const;
};
Reference DecodeReference(const std::wstring& path);

// Checks the samples of the log from event `from` on as one segment of the stream: they
// begin at `firstBlock`, each holds as many whole blocks as its buffer takes (the last one
// fewer), times are block times minus `segmentStart` with the stop at the next block's time,
// only the first is a discontinuity, the bytes are the reference's, the blocks end at
// `endBlock`, and one end-of-stream closes the segment.
::testing::AssertionResult CheckSegment(const sinktest::SinkLog& log, std::size_t from,
                                        const Reference& ref, std::uint32_t firstBlock,
                                        REFERENCE_TIME segmentStart, std::uint32_t endBlock);
// Index just after the last event of `kind` (0 when there is none).
std::size_t AfterLast(const sinktest::SinkLog& log, sinktest::SinkEvent::Kind kind);

// Block of a stream time by the file's proportions, in exact whole numbers: the whole part of
// time x total blocks / duration, at most the total.
std::uint32_t BlockOfTime(REFERENCE_TIME time, REFERENCE_TIME duration, std::int32_t total);
// Time of a block from the file's start, block x 10,000,000 / sample rate in exact whole
// numbers, truncated to 100 ns units.
REFERENCE_TIME TimeOfBlock(std::uint64_t block, std::int32_t sampleRate);
// Whether a stamp is the time of the block: TimeOfBlock, or one unit less where that time is
// a whole number of units (the filter multiplies in double precision, which may fall just short
// of a whole number before it truncates).
bool IsTimeOfBlock(REFERENCE_TIME stamp, std::uint64_t block, std::int32_t sampleRate);

// A folder of files made during the test run, removed at the end of the program.
std::wstring TempFolder();
// A writer file of a music-like signal (its bytes, empty on failure; or its Windows path,
// empty on failure).
struct WriterFormat {
    int channels;
    int bits;
    std::int32_t sampleRate;
    double seconds;
    int version;
    int level;
};
// `options` may ask for tags or damage; its version and level are the format's.
fixture::Bytes WriterBytes(const WriterFormat& format, fixture::WriterOptions options = {});
std::wstring MakeWriterFile(const WriterFormat& format, const std::string& name,
                            const fixture::WriterOptions& options = {});
// Writer options for a file tagged as taggers tag them: an APE tag (title kTaggedTitle, artist
// kTaggedArtist) and, with `id3v1`, an ID3v1 tag after it that holds a cut of the title.
extern const char kTaggedTitle[];
extern const char kTaggedArtist[];
fixture::WriterOptions ApeTagThenId3v1(bool id3v1 = true);
// ASCII text such as kTaggedTitle as UTF-16.
std::wstring AsciiText(const char* text);
// A writer file in frames of `blocksPerFrame` whose frames `damaged` carry wrong check
// words, and whose frames `unread` cannot be read. The writer damages one frame per file,
// and only the check word's bytes differ from the sound file, so the damaged bytes of
// several files are merged into one. A frame that is looked up in the seek table (the
// first, and any after a failed frame) cannot be read when its entry points past the end of
// the file: it fails at once, all silence.
std::wstring MakeDamagedWriterFile(const WriterFormat& format, std::int32_t blocksPerFrame,
                                   const std::string& name, const std::vector<int>& damaged,
                                   const std::vector<int>& unread = {});
// A writer file `imageName` of `format` and the link file `linkName` beside it that names its
// blocks `start` to `finish`: the link's Windows path (empty when either failed).
std::wstring MakeLinkedImage(const WriterFormat& format, const std::string& imageName,
                             const std::string& linkName, std::int64_t start, std::int64_t finish);
// Any file of the run's folder: returns its Windows path (empty on failure).
std::wstring WriteTempFile(const std::string& name, const std::vector<std::uint8_t>& bytes);
// A copy of the file at `path` in the run's folder, under its own name (empty on failure).
std::wstring PrivateCopy(const std::wstring& path);
// The bytes of a file (empty when it cannot be read), also while others have it open for
// writing (the source form does).
std::vector<std::uint8_t> ReadBytes(const std::wstring& path);
// Runs apeplay (the build's own) with `args`: its exit code (-1 when it cannot start or does
// not end in time). Its standard output goes to `*output` (decoded from UTF-8) when given.
int RunPlayer(const std::wstring& args, std::wstring* output = nullptr);
std::string Describe(const WriterFormat& format);

}  // namespace graphtest
