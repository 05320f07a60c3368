// TestSink: a renderer-like DirectShow filter of the tests' own, with one input pin, that
// records everything that reaches it (samples with their bytes, times and discontinuity
// marks, new segments, flushes, end of stream) and passes IMediaSeeking upstream, as a
// renderer does. It shares no code with the filter under test or its base classes.
#pragma once

#include <dshow.h>
#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace sinktest {

struct SinkEvent {
    enum Kind { Sample, NewSegment, BeginFlush, EndFlush, EndOfStream };
    Kind kind = Sample;
    // Sample: time stamps (hasTime, hasStop), mark, and where its bytes lie in the log.
    bool hasTime = false;
    bool hasStop = false;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool discontinuity = false;
    long bufferSize = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
    // NewSegment: start, stop and rate.
    double rate = 0.0;
};

struct SinkLog {
    std::vector<SinkEvent> events;
    std::vector<std::uint8_t> bytes;

    // Events of one kind, in order.
    std::vector<SinkEvent> Of(SinkEvent::Kind kind) const;
    std::size_t Count(SinkEvent::Kind kind) const { return Of(kind).size(); }
    // The bytes of every sample from event index `from` on, in order.
    std::vector<std::uint8_t> SampleBytes(std::size_t from = 0) const;
};

class TestSinkPin;

class TestSink : public IBaseFilter, public IAMFilterMiscFlags, public IMediaSeeking {
public:
    // A new sink with one reference.
    static TestSink* Create();

    // The log so far, copied under the lock; and emptying it.
    SinkLog Snapshot() const;
    void Clear();
    // Waits until `done` holds for the log (checked on every change), at most timeoutMs.
    bool WaitFor(const std::function<bool(const SinkLog&)>& done, DWORD timeoutMs) const;

    // Behaviour of Receive: hold each sample while paused (as a renderer does, until run,
    // flush or stop), and sleep after each one (to keep a stream running for a while).
    void SetHoldWhilePaused(bool hold);
    // Waits until a sample is being held (the upstream thread is blocked in delivery), at
    // most timeoutMs.
    bool WaitUntilHolding(DWORD timeoutMs) const;
    void SetReceiveDelay(DWORD ms);
    // The format agreed at connection (valid while connected).
    bool ConnectedFormat(WAVEFORMATEX* format) const;
    IPin* InputPin();
    // The properties of the allocator that the upstream pin chose.
    bool AllocatorProperties(ALLOCATOR_PROPERTIES* props) const;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IPersist, IMediaFilter, IBaseFilter
    STDMETHODIMP GetClassID(CLSID* pClassID) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    STDMETHODIMP GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;
    STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* pVendorInfo) override;

    // IAMFilterMiscFlags: a renderer, so that the graph waits for its EC_COMPLETE.
    STDMETHODIMP_(ULONG) GetMiscFlags() override;

    // IMediaSeeking, passed to the upstream pin.
    STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
    STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
    STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                   const GUID* pSourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                              DWORD dwStopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
    STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
    STDMETHODIMP SetRate(double dRate) override;
    STDMETHODIMP GetRate(double* pdRate) override;
    STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;

private:
    friend class TestSinkPin;
    TestSink();
    virtual ~TestSink();
    TestSink(const TestSink&) = delete;
    TestSink& operator=(const TestSink&) = delete;

    // The upstream pin's IMediaSeeking (a new reference), or null.
    IMediaSeeking* Upstream() const;
    void Record(const SinkEvent& event, const BYTE* data);
    void NotifyComplete();

    volatile LONG m_cRef = 1;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    FILTER_STATE m_state = State_Stopped;
    bool m_flushing = false;
    bool m_endPending = false;  // end of stream while paused: EC_COMPLETE on run
    bool m_holdWhilePaused = false;
    int m_holding = 0;  // Receive calls that are holding their sample now
    DWORD m_receiveDelay = 0;
    SinkLog m_log;
    IFilterGraph* m_pGraph = nullptr;  // not referenced: the graph holds the filter
    IReferenceClock* m_pClock = nullptr;
    TestSinkPin* m_pPin = nullptr;
};

}  // namespace sinktest
