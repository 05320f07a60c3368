// Shared ground of the Media Foundation tests: the platform started for each test and the
// module's objects all released after it (they go on the platform's work queue threads, so
// the count is awaited, bounded), the system's source resolver and source reader on our
// files, a client that drives a media source directly and records its events, and a byte
// stream of our own over memory whose reads can be made to fail.
#pragma once

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graph_support.h"
#include "test_support.h"

namespace mftest {

using testsupport::ComPtr;

constexpr DWORD kTimeoutMs = 60000;

// The byte stream handler's class.
extern const CLSID kHandlerClsid;

// MFStartup before each test; after it, MFShutdown and the module's object count back to
// zero within a few seconds.
class MfTest : public testsupport::ModuleTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// The system's source resolver: a media source for a URL (a path), or for a byte stream
// over the file `path` with the MIME type `contentType` and no URL.
HRESULT SourceFromUrl(const std::wstring& url, ComPtr<IMFMediaSource>* source);
HRESULT SourceFromStream(const std::wstring& path, const wchar_t* contentType,
                         ComPtr<IMFMediaSource>* source);
// Our handler itself (by its class) on `stream`, with `url`; waits for its callback, which
// asks to be called on `callbackQueue`.
HRESULT SourceFromHandler(IMFByteStream* stream, const wchar_t* url, ComPtr<IMFMediaSource>* source,
                          DWORD callbackQueue = MFASYNC_CALLBACK_QUEUE_STANDARD);

// One sample as a source reader or our driver saw it.
struct Sample {
    LONGLONG time = 0;
    LONGLONG duration = 0;
    bool discontinuity = false;
    std::int64_t damagedFrame = -1;  // the damaged-frame attribute, -1 without it
    std::vector<std::uint8_t> bytes;
};
// The samples of one ReadSample loop.
struct ReaderRun {
    HRESULT hr = S_OK;         // the first failure, else S_OK
    bool endOfStream = false;  // the reader said the stream ended
    std::vector<Sample> samples;
    std::vector<std::uint8_t> Bytes() const;
};
// A source reader on `url` (the system's, through the resolver).
HRESULT ReaderFromUrl(const std::wstring& url, ComPtr<IMFSourceReader>* reader);
// Reads up to `maxSamples` samples (all, by default) or until the end or a failure.
ReaderRun ReadSamples(IMFSourceReader* reader, std::size_t maxSamples = SIZE_MAX);

// A sample's attributes and bytes.
Sample Describe(IMFSample* sample);

// Block and time as the source counts them: floor(time × rate / 10^7), and the block's time.
std::int64_t BlockOfTime(LONGLONG time, std::int32_t rate);
LONGLONG TimeOfBlock(std::int64_t block, std::int32_t rate);

// One event of a source or its stream.
struct Event {
    MediaEventType type = MEUnknown;
    HRESULT status = S_OK;
    GUID extended = GUID_NULL;
    PROPVARIANT value = {};
    Event() { PropVariantInit(&value); }
    Event(const Event& other);
    Event& operator=(const Event& other);
    ~Event() { PropVariantClear(&value); }
};

// Drives a media source as a pipeline does, recording what it sends.
class SourceDriver {
public:
    explicit SourceDriver(IMFMediaSource* source);
    ComPtr<IMFMediaSource> source;
    ComPtr<IMFPresentationDescriptor> descriptor;
    ComPtr<IMFMediaStream> stream;  // set by the first start's MENewStream

    // Start (VT_EMPTY when time < 0) and wait for the source's start or seek event; the
    // events before it (MENewStream, MEUpdatedStream) are kept in `sourceEvents`.
    HRESULT Start(LONGLONG time);
    // The next event of the source / the stream, waiting at most timeoutMs (false: none).
    bool NextSourceEvent(Event* event, DWORD timeoutMs = kTimeoutMs);
    bool NextStreamEvent(Event* event, DWORD timeoutMs = kTimeoutMs);
    // Waits for the source event `type`, keeping the others in `sourceEvents`.
    bool WaitSource(MediaEventType type, DWORD timeoutMs = kTimeoutMs);
    // Requests samples one at a time until the stream ends (or `maxSamples`); the stream's
    // other events are kept in `streamEvents`.
    bool Pull(std::size_t maxSamples = SIZE_MAX);

    std::vector<Sample> samples;
    bool ended = false;  // MEEndOfStream came
    std::vector<Event> sourceEvents;
    std::vector<Event> streamEvents;

private:
    static bool Next(IMFMediaEventGenerator* generator, Event* event, DWORD timeoutMs);
};

// A byte stream over memory, without attributes (so without an origin name); its reads fail
// once they would pass `*failAt` bytes, which the test may move at any time.
HRESULT MemoryByteStream(const std::vector<std::uint8_t>& bytes,
                         std::shared_ptr<volatile LONGLONG> failAt, ComPtr<IMFByteStream>* stream);

}  // namespace mftest
