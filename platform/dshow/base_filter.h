// CBaseFilter: IBaseFilter, IMediaFilter, IPersist and IAMovieSetup over a set of pins that a
// derived class supplies (GetPinCount, GetPin). It keeps the filter state, the reference
// clock, the graph it joined and its name; state changes are made under the state lock.
#pragma once

#include "platform/com/critical_section.h"
#include "platform/com/unknown.h"
#include "platform/dshow/setup.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
public:
    CBaseFilter(const TCHAR* pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid);
    CBaseFilter(const TCHAR* pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* phr);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    // IBaseFilter, IMediaFilter, IPersist, IAMovieSetup, then CUnknown.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID* pClsID) override;

    // IMediaFilter
    STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;
    // Stop deactivates every connected pin; Pause activates them when leaving Stopped;
    // Run pauses first when stopped, then runs every connected pin.
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;

    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
    // Finds a pin by its QueryId text.
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
    // Keeps the graph and its event sink without a reference (the graph owns the filter).
    STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    // No vendor text: E_NOTIMPL.
    STDMETHODIMP QueryVendorInfo(LPWSTR* pVendorInfo) override;

    // IAMovieSetup: (un)registers the filter from GetSetupData() with the filter mapper.
    STDMETHODIMP Register() override;
    STDMETHODIMP Unregister() override;

    // Pins: the derived class owns them.
    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;
    virtual LPAMOVIESETUP_FILTER GetSetupData() { return nullptr; }

    BOOL IsActive() const;
    BOOL IsStopped() const { return m_State == State_Stopped; }
    // Reports an event to the graph's IMediaEventSink, when the filter is in a graph.
    HRESULT NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);
    LPCWSTR Name() const { return m_pName; }
    virtual LONG GetPinVersion() { return m_PinVersion; }
    void IncrementPinVersion() { InterlockedIncrement(&m_PinVersion); }

protected:
    FILTER_STATE m_State;
    IReferenceClock* m_pClock;  // one reference held
    REFERENCE_TIME m_tStart;    // stream time offset given to Run
    CLSID m_clsid;
    CCritSec* m_pLock;  // the filter's state lock
    WCHAR* m_pName;     // name given by JoinFilterGraph
    IFilterGraph* m_pGraph;
    IMediaEventSink* m_pSink;
    volatile LONG m_PinVersion;
};
