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
#include <vector>

#include "one_pin_filter.h"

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

class TestSink : public testcom::OnePinFilter, public IAMFilterMiscFlags, public IMediaSeeking {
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

    // IUnknown of every interface: the one-pin filter's.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        return OnePinFilter::QueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return OnePinFilter::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return OnePinFilter::Release(); }

    // IMediaFilter: a renderer's state changes (see the source file).
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;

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
    ~TestSink() override;
    IPin* OnlyPin() override;
    void* OtherInterface(REFIID riid) override;

    // The upstream pin's IMediaSeeking (a new reference), or null.
    IMediaSeeking* Upstream() const;
    void Record(const SinkEvent& event, const BYTE* data);
    void NotifyComplete();

    mutable std::condition_variable m_changed;
    bool m_flushing = false;
    bool m_endPending = false;  // end of stream while paused: EC_COMPLETE on run
    bool m_holdWhilePaused = false;
    int m_holding = 0;  // Receive calls that are holding their sample now
    DWORD m_receiveDelay = 0;
    SinkLog m_log;
    TestSinkPin* m_pPin = nullptr;
};

}  // namespace sinktest
