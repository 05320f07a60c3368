// The Media Foundation tests' shared pieces: resolving, reading, driving a source, and the
// memory byte stream. Every wait is bounded: events are polled until a deadline.
#include "mf_support.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "mediafoundation/mf_declarations.h"
#include "quillfen/ape_events.h"
#include "test_com_support.h"

namespace mftest {

// {3B99283D-5D0A-4C78-B564-2966B6FF2B38}
const CLSID kHandlerClsid = {
    0x3b99283d, 0x5d0a, 0x4c78, {0xb5, 0x64, 0x29, 0x66, 0xb6, 0xff, 0x2b, 0x38}};

// The base fixture is set up first, and MFStartup must succeed here: a fatal failure in SetUp
// makes the test framework skip the test's body.
void MfTest::SetUp() {
    testsupport::ModuleTest::SetUp();
    ASSERT_EQ(S_OK, MFStartup(MF_VERSION, MFSTARTUP_FULL));
}

// Undoes SetUp in reverse order. The wait gives the module about five seconds (500 sleeps of 10
// ms) and then goes on to the base either way, without failing the test itself.
void MfTest::TearDown() {
    MFShutdown();
    // The platform's threads let go of the last references a moment after the last event.
    for (int i = 0; i < 500 && testsupport::ModuleCanUnloadNow() != S_OK; i++) Sleep(10);
    testsupport::ModuleTest::TearDown();
}

namespace {

// Common end of the SourceFrom functions: passes on an earlier failure, else asks the object for
// its media source interface. It takes over the caller's reference to `object` and releases it on
// success and failure alike, so callers must not release it again.
HRESULT AsSource(HRESULT hr, MF_OBJECT_TYPE type, IUnknown* object,
                 ComPtr<IMFMediaSource>* source) {
    // A resolution can succeed with something other than a media source; that counts as a failure
    // here, and the object is still released below.
    if (SUCCEEDED(hr) && type != MF_OBJECT_MEDIASOURCE)
        hr = E_UNEXPECTED;
    if (SUCCEEDED(hr))
        hr = object->QueryInterface(IID_IMFMediaSource, source->OutVoid());
    if (object != nullptr)
        object->Release();
    return hr;
}

// The handler's callback: keeps what EndCreateObject gives and signals.
class CreateCallback : public testcom::SingleInterface<IMFAsyncCallback> {
public:
    // The event is manual-reset, so a Wait that begins after Invoke has run still returns at once.
    // The handler is held without a reference: the caller keeps it alive.
    CreateCallback(IMFByteStreamHandler* handler, DWORD queue)
        : m_handler(handler), m_queue(queue), m_done(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~CreateCallback() override { CloseHandle(m_done); }
    // Names the work queue on which the platform is to call Invoke; this lets a test choose the
    // queue through SourceFromHandler.
    STDMETHODIMP GetParameters(DWORD* flags, DWORD* queue) override {
        *flags = 0;
        *queue = m_queue;
        return S_OK;
    }
    // The three results are stored before the event is set, so a thread woken by Wait reads
    // finished values. The outcome travels in `hr`; the return value only says that the callback
    // ran.
    STDMETHODIMP Invoke(IMFAsyncResult* result) override {
        hr = m_handler->EndCreateObject(result, &type, &object);
        SetEvent(m_done);
        return S_OK;
    }
    bool Wait() { return WaitForSingleObject(m_done, kTimeoutMs) == WAIT_OBJECT_0; }

    // Stays E_PENDING until Invoke has run.
    HRESULT hr = E_PENDING;
    MF_OBJECT_TYPE type = MF_OBJECT_INVALID;
    // Holds the reference that EndCreateObject gives. The destructor does not release it;
    // SourceFromHandler passes it on or releases it.
    IUnknown* object = nullptr;

private:
    IMFByteStreamHandler* const m_handler;
    const DWORD m_queue;
    const HANDLE m_done;
};

// Only the synchronous, read-only half of a byte stream: asynchronous reads answer E_NOTIMPL and
// writes E_ACCESSDENIED, so a source under test has to use Read.
class MemoryStream : public testcom::SingleInterface<IMFByteStream> {
public:
    MemoryStream(const std::vector<std::uint8_t>& bytes, std::shared_ptr<volatile LONGLONG> failAt)
        : m_bytes(bytes), m_failAt(std::move(failAt)) {}
    STDMETHODIMP GetCapabilities(DWORD* caps) override {
        *caps = MFBYTESTREAM_IS_READABLE | MFBYTESTREAM_IS_SEEKABLE;
        return S_OK;
    }
    STDMETHODIMP GetLength(QWORD* length) override {
        *length = m_bytes.size();
        return S_OK;
    }
    STDMETHODIMP SetLength(QWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentPosition(QWORD* position) override {
        *position = m_position;
        return S_OK;
    }
    // A position past the end is accepted; IsEndOfStream then says true and Read delivers zero
    // bytes.
    STDMETHODIMP SetCurrentPosition(QWORD position) override {
        m_position = position;
        return S_OK;
    }
    STDMETHODIMP IsEndOfStream(BOOL* end) override {
        *end = m_position >= m_bytes.size();
        return S_OK;
    }
    // The limit is checked against the bytes asked for, not those available. With 100 bytes, a
    // limit of 100 and position 90, a request for 20 fails because 110 > 100, though 10 bytes
    // remain. A request ending exactly at the limit passes. A failed read reports 0 bytes and
    // leaves the position alone.
    STDMETHODIMP Read(BYTE* buffer, ULONG count, ULONG* read) override {
        *read = 0;
        if (static_cast<LONGLONG>(m_position + count) > *m_failAt)
            return E_FAIL;
        // The end is tested first because the unsigned subtraction would wrap for a position
        // behind it. With 100 bytes, position 90 and a request for 20, n is 10: a short read, not
        // an error.
        const QWORD n =
            m_position >= m_bytes.size() ? 0 : std::min<QWORD>(count, m_bytes.size() - m_position);
        std::memcpy(buffer, m_bytes.data() + m_position, static_cast<std::size_t>(n));
        m_position += n;
        *read = static_cast<ULONG>(n);
        return S_OK;
    }
    STDMETHODIMP BeginRead(BYTE*, ULONG, IMFAsyncCallback*, IUnknown*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP EndRead(IMFAsyncResult*, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP Write(const BYTE*, ULONG, ULONG*) override { return E_ACCESSDENIED; }
    STDMETHODIMP BeginWrite(const BYTE*, ULONG, IMFAsyncCallback*, IUnknown*) override {
        return E_ACCESSDENIED;
    }
    STDMETHODIMP EndWrite(IMFAsyncResult*, ULONG*) override { return E_ACCESSDENIED; }
    // Every origin but msoBegin counts from the current position: from 100, an offset of -20 leads
    // to 80. The new position is reported only if asked for.
    STDMETHODIMP Seek(MFBYTESTREAM_SEEK_ORIGIN origin, LONGLONG offset, DWORD,
                      QWORD* position) override {
        m_position = static_cast<QWORD>(
            (origin == msoBegin ? 0 : static_cast<LONGLONG>(m_position)) + offset);
        if (position != nullptr)
            *position = m_position;
        return S_OK;
    }
    STDMETHODIMP Flush() override { return S_OK; }
    // Keeps the bytes and the position, so the stream can still be read after a Close.
    STDMETHODIMP Close() override { return S_OK; }

private:
    // A copy, so the caller's vector may change or go away while a source still reads.
    const std::vector<std::uint8_t> m_bytes;
    // Shared with the test and looked up again in each Read, so a new limit takes effect from the
    // next read.
    const std::shared_ptr<volatile LONGLONG> m_failAt;
    QWORD m_position = 0;
};

}  // namespace

HRESULT SourceFromUrl(const std::wstring& url, ComPtr<IMFMediaSource>* source) {
    ComPtr<IMFSourceResolver> resolver;
    HRESULT hr = MFCreateSourceResolver(resolver.Out());
    if (FAILED(hr))
        return hr;
    MF_OBJECT_TYPE type = MF_OBJECT_INVALID;
    // Starts as null so that AsSource has nothing to release when the resolver fails without
    // giving an object.
    IUnknown* object = nullptr;
    hr = resolver->CreateObjectFromURL(url.c_str(), MF_RESOLUTION_MEDIASOURCE, nullptr, &type,
                                       &object);
    return AsSource(hr, type, object, source);
}

HRESULT SourceFromStream(const std::wstring& path, const wchar_t* contentType,
                         ComPtr<IMFMediaSource>* source) {
    ComPtr<IMFByteStream> stream;
    HRESULT hr = MFCreateFile(MF_ACCESSMODE_READ, MF_OPENMODE_FAIL_IF_NOT_EXIST, MF_FILEFLAGS_NONE,
                              path.c_str(), stream.Out());
    if (FAILED(hr))
        return hr;
    ComPtr<IMFAttributes> attributes;
    hr = stream.As(IID_IMFAttributes, &attributes);
    // With no URL passed to the resolver below, this attribute is what tells it the MIME type.
    if (SUCCEEDED(hr))
        hr = attributes->SetString(MF_BYTESTREAM_CONTENT_TYPE, contentType);
    ComPtr<IMFSourceResolver> resolver;
    if (SUCCEEDED(hr))
        hr = MFCreateSourceResolver(resolver.Out());
    if (FAILED(hr))
        return hr;
    MF_OBJECT_TYPE type = MF_OBJECT_INVALID;
    IUnknown* object = nullptr;
    hr = resolver->CreateObjectFromByteStream(stream.Get(), nullptr, MF_RESOLUTION_MEDIASOURCE,
                                              nullptr, &type, &object);
    return AsSource(hr, type, object, source);
}

HRESULT SourceFromHandler(IMFByteStream* stream, const wchar_t* url, ComPtr<IMFMediaSource>* source,
                          DWORD callbackQueue) {
    ComPtr<IMFByteStreamHandler> handler;
    HRESULT hr = CoCreateInstance(kHandlerClsid, nullptr, CLSCTX_INPROC_SERVER,
                                  __uuidof(IMFByteStreamHandler), handler.OutVoid());
    if (FAILED(hr))
        return hr;
    // The callback is used through a raw pointer; its creating reference is given up below, after
    // the results have been read.
    auto* callback = new CreateCallback(handler.Get(), callbackQueue);
    IUnknown* cookie = nullptr;
    hr = handler->BeginCreateObject(stream, url, MF_RESOLUTION_MEDIASOURCE, nullptr, &cookie,
                                    callback, nullptr);
    // A callback that does not come within the timeout is reported as E_ABORT, distinct from the
    // handler's own failures.
    if (SUCCEEDED(hr))
        hr = callback->Wait() ? callback->hr : E_ABORT;
    // On success the object's reference moves on to AsSource. On failure AsSource gets null, and
    // an object delivered all the same is released here.
    IUnknown* object = SUCCEEDED(hr) ? callback->object : nullptr;
    if (FAILED(hr) && callback->object != nullptr)
        callback->object->Release();
    // Copied out first, since the Release that follows may destroy the callback.
    const MF_OBJECT_TYPE type = callback->type;
    callback->Release();
    return AsSource(hr, type, object, source);
}

std::vector<std::uint8_t> ReaderRun::Bytes() const {
    std::vector<std::uint8_t> all;
    for (const Sample& s : samples) all.insert(all.end(), s.bytes.begin(), s.bytes.end());
    return all;
}

HRESULT ReaderFromUrl(const std::wstring& url, ComPtr<IMFSourceReader>* reader) {
    return MFCreateSourceReaderFromURL(url.c_str(), nullptr, reader->Out());
}

// Whatever the sample does not carry keeps its default from Sample; no failure is reported.
Sample Describe(IMFSample* sample) {
    Sample s;
    sample->GetSampleTime(&s.time);
    sample->GetSampleDuration(&s.duration);
    UINT32 value = 0;
    s.discontinuity =
        SUCCEEDED(sample->GetUINT32(MFSampleExtension_Discontinuity, &value)) && value != 0;
    // Frame 0 is a possible value, hence -1 and not 0 for a sample without the attribute.
    if (SUCCEEDED(sample->GetUINT32(MF_APE_DAMAGED_FRAME, &value)))
        s.damagedFrame = value;
    ComPtr<IMFMediaBuffer> buffer;
    // Joins a sample made of several buffers into one. The bytes are copied before Unlock, as the
    // pointer holds only while the buffer is locked.
    if (SUCCEEDED(sample->ConvertToContiguousBuffer(buffer.Out()))) {
        BYTE* data = nullptr;
        DWORD length = 0;
        if (SUCCEEDED(buffer->Lock(&data, nullptr, &length))) {
            s.bytes.assign(data, data + length);
            buffer->Unlock();
        }
    }
    return s;
}

ReaderRun ReadSamples(IMFSourceReader* reader, std::size_t maxSamples) {
    ReaderRun run;
    while (run.samples.size() < maxSamples) {
        DWORD index = 0;
        DWORD flags = 0;
        LONGLONG time = 0;
        ComPtr<IMFSample> sample;
        run.hr = reader->ReadSample(MF_SOURCE_READER_FIRST_AUDIO_STREAM, 0, &index, &flags, &time,
                                    sample.Out());
        if (FAILED(run.hr))
            break;
        // ReadSample can succeed without a sample, for a gap or at the end. Such a round adds
        // nothing and does not count towards maxSamples.
        if (sample)
            run.samples.push_back(Describe(sample.Get()));
        if ((flags & MF_SOURCE_READERF_ENDOFSTREAM) != 0) {
            run.endOfStream = true;
            break;
        }
        // The reader can flag an error while the call itself succeeds; it is turned into a failure
        // so that `hr` shows it.
        if ((flags & MF_SOURCE_READERF_ERROR) != 0) {
            run.hr = E_FAIL;
            break;
        }
    }
    return run;
}

// The tests' times stay far below where these products overflow.
std::int64_t BlockOfTime(LONGLONG time, std::int32_t rate) {
    return time * rate / 10000000;
}

// Rounds down, so it is no exact inverse of BlockOfTime: at 44100 Hz block 1 gives time 226, and
// 226 × 44100 / 10^7 gives block 0 again.
LONGLONG TimeOfBlock(std::int64_t block, std::int32_t rate) {
    return block * 10000000 / rate;
}

// Each Event owns its value: PropVariantCopy takes a further reference on an interface, and every
// destructor clears its own. The recording vectors rely on this when they copy events.
Event::Event(const Event& other)
    : type(other.type), status(other.status), extended(other.extended) {
    PropVariantInit(&value);
    PropVariantCopy(&value, &other.value);
}

Event& Event::operator=(const Event& other) {
    // Without this test, assigning an event to itself would clear the value before copying it.
    if (this != &other) {
        type = other.type;
        status = other.status;
        extended = other.extended;
        PropVariantClear(&value);
        PropVariantCopy(&value, &other.value);
    }
    return *this;
}

SourceDriver::SourceDriver(IMFMediaSource* s) {
    // The pointer is stored raw through Out, so the reference that the ComPtr will later release
    // is taken here.
    s->AddRef();
    *source.Out() = s;
    source->CreatePresentationDescriptor(descriptor.Out());
}

// Polls without blocking, so a silent source cannot hang a test. The queue is asked at least once,
// even with a timeout of 0.
bool SourceDriver::Next(IMFMediaEventGenerator* generator, Event* event, DWORD timeoutMs) {
    const DWORD begin = GetTickCount();
    for (;;) {
        ComPtr<IMFMediaEvent> e;
        const HRESULT hr = generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, e.Out());
        if (SUCCEEDED(hr)) {
            e->GetType(&event->type);
            e->GetStatus(&event->status);
            e->GetExtendedType(&event->extended);
            // Callers reuse one Event over many calls, so the previous value is released before it
            // is overwritten.
            PropVariantClear(&event->value);
            e->GetValue(&event->value);
            return true;
        }
        // Any error but an empty queue, such as a source that was shut down, ends the wait at
        // once. The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to
        // 0x10 is 32 ms.
        if (hr != MF_E_NO_EVENTS_AVAILABLE || GetTickCount() - begin > timeoutMs)
            return false;
        Sleep(1);
    }
}

bool SourceDriver::NextSourceEvent(Event* event, DWORD timeoutMs) {
    return Next(source.Get(), event, timeoutMs);
}

// Before a start has delivered a stream this returns false at once, without waiting.
bool SourceDriver::NextStreamEvent(Event* event, DWORD timeoutMs) {
    return stream && Next(stream.Get(), event, timeoutMs);
}

// The timeout applies to each event anew, not to the whole wait. The awaited event is recorded
// too, as the last of `sourceEvents`.
bool SourceDriver::WaitSource(MediaEventType type, DWORD timeoutMs) {
    Event event;
    while (NextSourceEvent(&event, timeoutMs)) {
        // These events carry the stream as their value; it is picked up here as in Start, so that
        // Pull works on the current one.
        if ((event.type == MENewStream || event.type == MEUpdatedStream) &&
            event.value.vt == VT_UNKNOWN && event.value.punkVal != nullptr)
            event.value.punkVal->QueryInterface(IID_IMFMediaStream, stream.OutVoid());
        sourceEvents.push_back(event);
        if (event.type == type)
            return true;
    }
    return false;
}

HRESULT SourceDriver::Start(LONGLONG time) {
    PROPVARIANT position;
    PropVariantInit(&position);
    // A time is passed as VT_I8 in 100 ns units; the VT_EMPTY left for a negative time names no
    // position to the source.
    if (time >= 0) {
        position.vt = VT_I8;
        position.hVal.QuadPart = time;
    }
    HRESULT hr = source->Start(descriptor.Get(), nullptr, &position);
    if (FAILED(hr))
        return hr;
    Event event;
    while (NextSourceEvent(&event)) {
        if ((event.type == MENewStream || event.type == MEUpdatedStream) &&
            event.value.vt == VT_UNKNOWN && event.value.punkVal != nullptr)
            event.value.punkVal->QueryInterface(IID_IMFMediaStream, stream.OutVoid());
        sourceEvents.push_back(event);
        // Start only queues the work, so its real outcome is this event's status. Either event
        // ends the wait, since a start at a new position may be answered as a seek.
        if (event.type == MESourceStarted || event.type == MESourceSeeked)
            return event.status;
    }
    return E_ABORT;
}

// Needs a Start that delivered a stream. Samples add up over calls, and nothing in this class
// resets `ended`: after a restart the caller must clear it, or Pull returns true without asking
// for anything.
bool SourceDriver::Pull(std::size_t maxSamples) {
    std::size_t pulled = 0;
    while (!ended && pulled < maxSamples) {
        if (FAILED(stream->RequestSample(nullptr)))
            return false;
        Event event;
        // One request is outstanding at a time: the loop reads on until its sample or the stream's
        // end comes, and only then is the next one made.
        for (;;) {
            if (!NextStreamEvent(&event))
                return false;
            if (event.type == MEMediaSample && event.value.vt == VT_UNKNOWN) {
                ComPtr<IMFSample> sample;
                event.value.punkVal->QueryInterface(IID_IMFSample, sample.OutVoid());
                samples.push_back(Describe(sample.Get()));
                pulled++;
                break;
            }
            // The end of the stream is recorded here as well, before it stops the loop.
            streamEvents.push_back(event);
            if (event.type == MEEndOfStream) {
                ended = true;
                break;
            }
        }
    }
    return true;
}

HRESULT MemoryByteStream(const std::vector<std::uint8_t>& bytes,
                         std::shared_ptr<volatile LONGLONG> failAt, ComPtr<IMFByteStream>* stream) {
    *stream->Out() = new MemoryStream(bytes, std::move(failAt));
    return S_OK;
}

}  // namespace mftest
