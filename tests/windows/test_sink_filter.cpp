// TestSink and its input pin: connection (any PCM audio, our own allocator refused so that
// the upstream pin brings one), recording under one mutex, renderer-like state handling and
// EC_COMPLETE, and IMediaSeeking handed to the upstream pin. Tests read the log.
#include "test_sink_filter.h"

#include <chrono>
#include <cstring>

#include "test_com_support.h"

namespace sinktest {

using testcom::CopyType;
using testcom::FreeType;

// --- the input pin: its references are the filter's ---

class TestSinkPin : public testcom::FilterPin<TestSink, IMemInputPin> {
public:
    // Taking the filter lets the pin share its mutex, state and log. The pin keeps no lock of its
    // own.
    explicit TestSinkPin(TestSink* filter) : FilterPin(filter, PINDIR_INPUT, L"In") {}
    ~TestSinkPin() override {
        FreeType(m_mt);
        if (m_allocator != nullptr)
            m_allocator->Release();
    }

    // IPin
    STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    // Runs the checks first and changes the pin only once they have all passed, so a refused
    // connection leaves it as it was. The filter's mutex is held throughout, so the state cannot
    // leave State_Stopped between the check and the connection.
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) override {
        if (connector == nullptr || pmt == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_filter->m_mutex);
        if (m_connected != nullptr)
            return VFW_E_ALREADY_CONNECTED;
        if (m_filter->m_state != State_Stopped)
            return VFW_E_NOT_STOPPED;
        if (!Acceptable(pmt))
            return VFW_E_TYPE_NOT_ACCEPTED;
        // The type is copied before m_connected is set, so a failed copy leaves the pin
        // unconnected.
        HRESULT hr = CopyType(&m_mt, *pmt);
        if (FAILED(hr))
            return hr;
        m_connected = connector;
        // Disconnect gives this reference back.
        m_connected->AddRef();
        return S_OK;
    }
    // Refused unless the filter is stopped. On a pin that is not connected it returns S_FALSE and
    // touches nothing, so a second call releases nothing twice.
    STDMETHODIMP Disconnect() override {
        std::lock_guard<std::mutex> lock(m_filter->m_mutex);
        if (m_filter->m_state != State_Stopped)
            return VFW_E_NOT_STOPPED;
        if (m_connected == nullptr)
            return S_FALSE;
        m_connected->Release();
        m_connected = nullptr;
        if (m_allocator != nullptr)
            m_allocator->Release();
        m_allocator = nullptr;
        FreeType(m_mt);
        return S_OK;
    }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override {
        if (pmt == nullptr)
            return E_POINTER;
        return Acceptable(pmt) ? S_OK : S_FALSE;
    }
    // Logs the event before NotifyComplete either sends EC_COMPLETE or leaves it for Run, so a
    // test that sees the completion also finds the event in the log. Both calls lock the mutex
    // themselves, so it must not be held here.
    STDMETHODIMP EndOfStream() override {
        SinkEvent event;
        event.kind = SinkEvent::EndOfStream;
        m_filter->Record(event, nullptr);
        m_filter->NotifyComplete();
        return S_OK;
    }
    STDMETHODIMP BeginFlush() override {
        {
            // The lock ends with this block because Record takes the same non-recursive mutex.
            // Record's notify_all then wakes a Receive that is holding a sample, which sees
            // m_flushing and returns S_FALSE.
            std::lock_guard<std::mutex> lock(m_filter->m_mutex);
            m_filter->m_flushing = true;
            // An end of stream that arrived before the flush belongs to discarded data, and
            // without this line the next Run would report it as complete.
            m_filter->m_endPending = false;
        }
        SinkEvent event;
        event.kind = SinkEvent::BeginFlush;
        m_filter->Record(event, nullptr);
        return S_OK;
    }
    STDMETHODIMP EndFlush() override {
        {
            std::lock_guard<std::mutex> lock(m_filter->m_mutex);
            // Receive accepts samples again from here on, even before the EndFlush event is in the
            // log.
            m_filter->m_flushing = false;
        }
        SinkEvent event;
        event.kind = SinkEvent::EndFlush;
        m_filter->Record(event, nullptr);
        return S_OK;
    }
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
        SinkEvent event;
        event.kind = SinkEvent::NewSegment;
        event.start = start;
        event.stop = stop;
        event.rate = rate;
        m_filter->Record(event, nullptr);
        return S_OK;
    }

    // IMemInputPin
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override {
        if (ppAllocator == nullptr)
            return E_POINTER;
        *ppAllocator = nullptr;
        return VFW_E_NO_ALLOCATOR;
    }
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL) override {
        if (allocator == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_filter->m_mutex);
        // The new reference is taken before the old one is released, so being handed the same
        // allocator twice cannot destroy it in between.
        allocator->AddRef();
        if (m_allocator != nullptr)
            m_allocator->Release();
        m_allocator = allocator;
        return S_OK;
    }
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    // Checks flush and state, holds the sample if asked to, then reads it and logs it with the
    // mutex free. S_FALSE means flushing, and VFW_E_WRONG_STATE means stopped; neither leaves an
    // event in the log.
    STDMETHODIMP Receive(IMediaSample* sample) override {
        if (sample == nullptr)
            return E_POINTER;
        DWORD delay = 0;
        {
            // A unique_lock, because wait_for has to give the mutex up while it sleeps; otherwise
            // Run, Stop or BeginFlush could never get in to release the sample.
            std::unique_lock<std::mutex> lock(m_filter->m_mutex);
            if (m_filter->m_flushing)
                return S_FALSE;
            if (m_filter->m_state == State_Stopped)
                return VFW_E_WRONG_STATE;
            // A renderer holds the first sample while paused; bounded so no test can hang.
            auto released = [this] {
                return !m_filter->m_holdWhilePaused || m_filter->m_state != State_Paused ||
                       m_filter->m_flushing;
            };
            if (!released()) {
                ++m_filter->m_holding;
                // WaitUntilHolding sleeps on the same condition variable and is woken here, once
                // m_holding is above zero.
                m_filter->m_changed.notify_all();
                // If the 20 seconds run out, the sample goes on and is recorded as though it had
                // been released, although the filter is still paused.
                m_filter->m_changed.wait_for(lock, std::chrono::seconds(20), released);
                --m_filter->m_holding;
            }
            // Both checks are repeated because the mutex was free during the wait, and a flush or
            // a stop may be the very thing that ended it.
            if (m_filter->m_flushing)
                return S_FALSE;
            if (m_filter->m_state == State_Stopped)
                return VFW_E_WRONG_STATE;
            // Copied under the lock so that the sleep at the end can run without it.
            delay = m_filter->m_receiveDelay;
        }
        SinkEvent event;
        event.kind = SinkEvent::Sample;
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        HRESULT hr = sample->GetTime(&start, &stop);
        event.hasTime = SUCCEEDED(hr);
        // GetTime answers S_OK when both times are set, a different success code when there is a
        // start but no stop, and a failure when there is neither. So hasTime accepts any success,
        // while hasStop needs exactly S_OK.
        event.hasStop = hr == S_OK;
        event.start = start;
        event.stop = stop;
        event.discontinuity = sample->IsDiscontinuity() == S_OK;
        event.bufferSize = sample->GetSize();
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        long length = sample->GetActualDataLength();
        // A null pointer or a length of zero or less is logged as an empty sample: the event still
        // counts, but no bytes are added.
        event.length = (data != nullptr && length > 0) ? static_cast<std::size_t>(length) : 0;
        // The bytes are copied before Receive returns, since the upstream filter may reuse the
        // buffer afterwards.
        m_filter->Record(event, data);
        if (delay > 0)
            Sleep(delay);
        return S_OK;
    }
    // Delivers one by one through Receive and stops at the first answer other than S_OK, which it
    // returns. If a flush begins before the second of three samples, the result is S_FALSE with
    // *processed at 1.
    STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* processed) override {
        if (samples == nullptr || processed == nullptr)
            return E_POINTER;
        *processed = 0;
        HRESULT hr = S_OK;
        for (long i = 0; i < count && hr == S_OK; i++) {
            hr = Receive(samples[i]);
            if (hr == S_OK)
                (*processed)++;
        }
        return hr;
    }
    // S_OK means that Receive may block, which it does while holding a paused sample or sleeping
    // for the delay.
    STDMETHODIMP ReceiveCanBlock() override { return S_OK; }

    // WAVEFORMATEX is 18 bytes, and its last two, cbSize, may be left out for PCM, so a block of
    // 16 bytes is enough. The size and pointer are checked here because ConnectedFormat later
    // copies from the block.
    static bool Acceptable(const AM_MEDIA_TYPE* pmt) {
        return IsEqualGUID(pmt->majortype, MEDIATYPE_Audio) &&
               IsEqualGUID(pmt->subtype, MEDIASUBTYPE_PCM) &&
               IsEqualGUID(pmt->formattype, FORMAT_WaveFormatEx) &&
               pmt->cbFormat >= sizeof(WAVEFORMATEX) - 2 && pmt->pbFormat != nullptr;
    }

    // An owned reference, guarded by the filter's mutex. It is null until NotifyAllocator and
    // again after Disconnect.
    IMemAllocator* m_allocator = nullptr;
};

// --- the log ---

std::vector<SinkEvent> SinkLog::Of(SinkEvent::Kind kind) const {
    std::vector<SinkEvent> out;
    for (const SinkEvent& e : events)
        if (e.kind == kind)
            out.push_back(e);
    return out;
}

// `from` counts events, not bytes. With a NewSegment, a 4-byte sample and a 6-byte sample in the
// log, from = 2 skips the first sample and returns bytes 4 to 9. An index past the end gives an
// empty result.
std::vector<std::uint8_t> SinkLog::SampleBytes(std::size_t from) const {
    std::vector<std::uint8_t> out;
    for (std::size_t i = from; i < events.size(); i++) {
        const SinkEvent& e = events[i];
        if (e.kind == SinkEvent::Sample)
            out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(e.offset),
                       bytes.begin() + static_cast<std::ptrdiff_t>(e.offset + e.length));
    }
    return out;
}

// --- the filter ---

TestSink* TestSink::Create() {
    return new TestSink();
}

TestSink::TestSink() : OnePinFilter(L"Test Sink", L"In") {
    m_pPin = new TestSinkPin(this);
}

TestSink::~TestSink() {
    // The pin is deleted, not released, because its lifetime is the filter's.
    delete m_pPin;
}

IPin* TestSink::OnlyPin() {
    return m_pPin;
}

IPin* TestSink::InputPin() {
    return m_pPin;
}

SinkLog TestSink::Snapshot() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

void TestSink::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Events and bytes go together, since each event's offset points into the byte array; the next
    // sample starts again at offset 0.
    m_log = SinkLog();
}

// `done` is tested once before any waiting, so a condition that already holds returns at once, and
// its value at the timeout is the result. It runs with the mutex held, so it must not call
// Snapshot or another method that locks.
bool TestSink::WaitFor(const std::function<bool(const SinkLog&)>& done, DWORD timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return done(m_log); });
}

bool TestSink::WaitUntilHolding(DWORD timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this] { return m_holding > 0; });
}

void TestSink::SetHoldWhilePaused(bool hold) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holdWhilePaused = hold;
    // Wakes a Receive that is waiting, so that turning the hold off lets its sample go without a
    // state change.
    m_changed.notify_all();
}

// Applies to samples whose Receive has yet to read the value; a sleep already under way keeps its
// old length.
void TestSink::SetReceiveDelay(DWORD ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_receiveDelay = ms;
}

bool TestSink::ConnectedFormat(WAVEFORMATEX* format) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pPin->m_connected == nullptr || m_pPin->m_mt.pbFormat == nullptr)
        return false;
    // Clearing first matters for a 16-byte format, which leaves cbSize at zero. A longer block,
    // such as a 40-byte extensible one, is cut to the 18 bytes that fit.
    std::memset(format, 0, sizeof(*format));
    std::memcpy(format, m_pPin->m_mt.pbFormat,
                m_pPin->m_mt.cbFormat < sizeof(*format) ? m_pPin->m_mt.cbFormat : sizeof(*format));
    return true;
}

// The extra reference keeps the allocator alive if it is replaced or dropped once the lock is
// gone, so GetProperties can be called without holding the mutex.
bool TestSink::AllocatorProperties(ALLOCATOR_PROPERTIES* props) const {
    IMemAllocator* allocator = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        allocator = m_pPin->m_allocator;
        if (allocator != nullptr)
            allocator->AddRef();
    }
    if (allocator == nullptr)
        return false;
    HRESULT hr = allocator->GetProperties(props);
    allocator->Release();
    return SUCCEEDED(hr);
}

void TestSink::Record(const SinkEvent& event, const BYTE* data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    SinkEvent e = event;
    // The offset is set here, under the lock, whatever the caller passed. With 4096 bytes already
    // logged, a 1024-byte sample gets offset 4096 and the log grows to 5120.
    e.offset = m_log.bytes.size();
    if (data != nullptr && e.length > 0)
        m_log.bytes.insert(m_log.bytes.end(), data, data + e.length);
    m_log.events.push_back(e);
    // Wakes WaitFor to test its condition again, and also any Receive that is holding a sample.
    m_changed.notify_all();
}

void TestSink::NotifyComplete() {
    IMediaEventSink* sink = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state != State_Running) {
            // While paused the end is remembered for Run; while stopped it is dropped.
            m_endPending = m_state == State_Paused;
            return;
        }
        if (m_pGraph == nullptr ||
            FAILED(m_pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink))))
            return;
    }
    // Sent with the mutex free, because a graph that answers by calling back into the filter, for
    // example Stop, would otherwise deadlock. The reference on `sink` keeps it valid meanwhile.
    sink->Notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
    sink->Release();
}

// Each cast must come before the conversion to void*, since with several base classes each
// interface sits at its own address within the object.
void* TestSink::OtherInterface(REFIID riid) {
    if (IsEqualIID(riid, IID_IAMFilterMiscFlags))
        return static_cast<IAMFilterMiscFlags*>(this);
    if (IsEqualIID(riid, IID_IMediaSeeking))
        return static_cast<IMediaSeeking*>(this);
    return nullptr;
}

// The wake-up makes a held Receive return VFW_E_WRONG_STATE, so the upstream thread does not stay
// blocked. A remembered end of stream is forgotten.
STDMETHODIMP TestSink::Stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = State_Stopped;
    m_endPending = false;
    m_changed.notify_all();
    return S_OK;
}

// Returns S_OK at once, without waiting for a first sample to arrive. m_endPending is left alone.
STDMETHODIMP TestSink::Pause() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = State_Paused;
    m_changed.notify_all();
    return S_OK;
}

STDMETHODIMP TestSink::Run(REFERENCE_TIME) {
    bool complete = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = State_Running;
        // Taken and cleared in one step under the lock, so one end of stream gives one completion.
        // The state is already running by then; otherwise NotifyComplete would just put the end
        // off again.
        complete = m_endPending;
        m_endPending = false;
        m_changed.notify_all();
    }
    if (complete)
        NotifyComplete();
    return S_OK;
}

STDMETHODIMP_(ULONG) TestSink::GetMiscFlags() {
    return AM_FILTER_MISC_FLAGS_IS_RENDERER;
}

// --- IMediaSeeking upstream ---

IMediaSeeking* TestSink::Upstream() const {
    IPin* connected = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        connected = m_pPin->m_connected;
        if (connected != nullptr)
            connected->AddRef();
    }
    if (connected == nullptr)
        return nullptr;
    IMediaSeeking* seeking = nullptr;
    if (FAILED(connected->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking))))
        seeking = nullptr;
    connected->Release();
    return seeking;
}

// Each method asks the upstream pin and hands its answer back unchanged.
#define SINK_PASS(call)                   \
    IMediaSeeking* upstream = Upstream(); \
    if (upstream == nullptr)              \
        return E_NOTIMPL;                 \
    HRESULT hr = upstream->call;          \
    upstream->Release();                  \
    return hr

// The macro expands to the whole body, ending in a return that takes its semicolon from here.
// Without a connection, or if the pin has no IMediaSeeking, the answer is E_NOTIMPL.
STDMETHODIMP TestSink::GetCapabilities(DWORD* p) {
    SINK_PASS(GetCapabilities(p));
}
STDMETHODIMP TestSink::CheckCapabilities(DWORD* p) {
    SINK_PASS(CheckCapabilities(p));
}
STDMETHODIMP TestSink::IsFormatSupported(const GUID* p) {
    SINK_PASS(IsFormatSupported(p));
}
STDMETHODIMP TestSink::QueryPreferredFormat(GUID* p) {
    SINK_PASS(QueryPreferredFormat(p));
}
STDMETHODIMP TestSink::GetTimeFormat(GUID* p) {
    SINK_PASS(GetTimeFormat(p));
}
STDMETHODIMP TestSink::IsUsingTimeFormat(const GUID* p) {
    SINK_PASS(IsUsingTimeFormat(p));
}
STDMETHODIMP TestSink::SetTimeFormat(const GUID* p) {
    SINK_PASS(SetTimeFormat(p));
}
STDMETHODIMP TestSink::GetDuration(LONGLONG* p) {
    SINK_PASS(GetDuration(p));
}
STDMETHODIMP TestSink::GetStopPosition(LONGLONG* p) {
    SINK_PASS(GetStopPosition(p));
}
STDMETHODIMP TestSink::GetCurrentPosition(LONGLONG* p) {
    SINK_PASS(GetCurrentPosition(p));
}
STDMETHODIMP TestSink::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat,
                                         LONGLONG Source, const GUID* pSourceFormat) {
    SINK_PASS(ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat));
}
STDMETHODIMP TestSink::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                    DWORD dwStopFlags) {
    // An upstream filter may flush this pin from inside the seek, and BeginFlush and EndFlush lock
    // the mutex, so this call has to be made with it free.
    SINK_PASS(SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags));
}
STDMETHODIMP TestSink::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
    SINK_PASS(GetPositions(pCurrent, pStop));
}
STDMETHODIMP TestSink::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
    SINK_PASS(GetAvailable(pEarliest, pLatest));
}
STDMETHODIMP TestSink::SetRate(double dRate) {
    SINK_PASS(SetRate(dRate));
}
STDMETHODIMP TestSink::GetRate(double* p) {
    SINK_PASS(GetRate(p));
}
STDMETHODIMP TestSink::GetPreroll(LONGLONG* p) {
    SINK_PASS(GetPreroll(p));
}

#undef SINK_PASS

}  // namespace sinktest
