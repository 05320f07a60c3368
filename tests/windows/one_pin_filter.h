// The IBaseFilter part that the tests' own filters (the sink, the reader) share: the state,
// the clock and the graph that the filter joined, under one lock; the one pin that EnumPins
// and FindPin hand out; IUnknown for IBaseFilter and its bases, with a hook for a filter's
// further interfaces. Like the filters themselves, it shares no code with the filter under
// test or its base classes.
#pragma once

#include <dshow.h>
#include <windows.h>

#include <mutex>

namespace testcom {

// Stop, Pause and Run only set the state: a filter that does more on them overrides them.
class OnePinFilter : public IBaseFilter {
public:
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

protected:
    // `name` is what QueryFilterInfo reports, `pinId` the one name FindPin knows.
    OnePinFilter(const wchar_t* name, const wchar_t* pinId);
    virtual ~OnePinFilter();
    OnePinFilter(const OnePinFilter&) = delete;
    OnePinFilter& operator=(const OnePinFilter&) = delete;

    // The filter's pin, which the filter owns.
    virtual IPin* OnlyPin() = 0;
    // The filter's interfaces beyond IBaseFilter's: the pointer for `riid`, or null.
    virtual void* OtherInterface(REFIID riid);

    mutable std::mutex m_mutex;
    FILTER_STATE m_state = State_Stopped;
    IFilterGraph* m_pGraph = nullptr;  // not referenced: the graph holds the filter
    IReferenceClock* m_pClock = nullptr;

private:
    HRESULT SetState(FILTER_STATE state);

    volatile LONG m_cRef = 1;
    const wchar_t* const m_name;
    const wchar_t* const m_pinId;
};

}  // namespace testcom
