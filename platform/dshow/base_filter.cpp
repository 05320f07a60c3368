// CBaseFilter: identity, state changes over the pins, the reference clock, graph membership
// and IAMovieSetup. Every method takes the filter's state lock, except the IAMovieSetup
// pair, which only talks to the filter mapper.
#include "platform/dshow/base_filter.h"

#include <cwchar>
#include <new>

#include "platform/dshow/base_pin.h"
#include "platform/dshow/enumerators.h"
#include "platform/dshow/filter_registration.h"

// Keeps a filter's state, clock, graph and name, and drives the pins that a derived class supplies
// through GetPinCount and GetPin. A stopped filter goes through Pause on its way to Run, so
// connected pins see Active before Run, and Stop calls Inactive on them. The lock belongs to the
// caller and must outlive the filter; it must also be recursive, because Run holds it while
// calling Pause. The graph and its event sink are held without references, so JoinFilterGraph must
// be called with null before the graph goes away.
CBaseFilter::CBaseFilter(const TCHAR* pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid)
    : CUnknown(pName, pUnk),
      m_State(State_Stopped),
      m_pClock(nullptr),
      m_tStart(0),
      m_clsid(clsid),
      m_pLock(pLock),
      m_pName(nullptr),
      m_pGraph(nullptr),
      m_pSink(nullptr),
      m_PinVersion(1) {}

// phr is not written here, so the caller must have set it to a success code beforehand.
CBaseFilter::CBaseFilter(const TCHAR* pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid,
                         HRESULT* /*phr*/)
    : CBaseFilter(pName, pUnk, pLock, clsid) {}

CBaseFilter::~CBaseFilter() {
    delete[] m_pName;
    // The clock is the one interface the filter holds a reference on; m_pGraph and m_pSink are
    // borrowed and must not be released here.
    if (m_pClock != nullptr)
        m_pClock->Release();
}

// --- IUnknown ---

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IBaseFilter))
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    if (IsEqualIID(riid, IID_IMediaFilter))
        return GetInterface(static_cast<IMediaFilter*>(this), ppv);
    if (IsEqualIID(riid, IID_IPersist))
        return GetInterface(static_cast<IPersist*>(this), ppv);
    if (IsEqualIID(riid, IID_IAMovieSetup))
        return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// --- IPersist ---

STDMETHODIMP CBaseFilter::GetClassID(CLSID* pClsID) {
    CheckPointer(pClsID, E_POINTER);
    *pClsID = m_clsid;
    return NOERROR;
}

// --- IMediaFilter ---

STDMETHODIMP CBaseFilter::GetState(DWORD /*dwMSecs*/, FILTER_STATE* State) {
    // State changes finish inside Stop, Pause and Run, so there is no transition to wait for and
    // the timeout is ignored.
    CheckPointer(State, E_POINTER);
    CAutoLock lock(m_pLock);
    *State = m_State;
    return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* pClock) {
    CAutoLock lock(m_pLock);
    // The new clock is referenced before the old one is released. If both are the same object, the
    // reverse order could destroy it in between. Null is accepted and leaves the filter without a
    // clock.
    if (pClock != nullptr)
        pClock->AddRef();
    if (m_pClock != nullptr)
        m_pClock->Release();
    m_pClock = pClock;
    return NOERROR;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** pClock) {
    CheckPointer(pClock, E_POINTER);
    CAutoLock lock(m_pLock);
    // The caller receives its own reference. With no clock set the answer is null, still with
    // NOERROR.
    if (m_pClock != nullptr)
        m_pClock->AddRef();
    *pClock = m_pClock;
    return NOERROR;
}

STDMETHODIMP CBaseFilter::Stop() {
    CAutoLock lock(m_pLock);
    HRESULT hr = NOERROR;
    // A failing pin does not end the loop: the remaining pins are still deactivated, the first
    // error is the one returned, and the filter ends up Stopped either way.
    if (m_State != State_Stopped) {
        int cPins = GetPinCount();
        for (int c = 0; c < cPins; c++) {
            CBasePin* pPin = GetPin(c);
            if (pPin != nullptr && pPin->IsConnected()) {
                HRESULT hrTmp = pPin->Inactive();
                if (FAILED(hrTmp) && SUCCEEDED(hr))
                    hr = hrTmp;
            }
        }
    }
    m_State = State_Stopped;
    return hr;
}

STDMETHODIMP CBaseFilter::Pause() {
    CAutoLock lock(m_pLock);
    // Pins are activated only when leaving Stopped. Going from Running to Paused changes just the
    // state, because the pins are already active.
    if (m_State == State_Stopped) {
        int cPins = GetPinCount();
        for (int c = 0; c < cPins; c++) {
            CBasePin* pPin = GetPin(c);
            if (pPin != nullptr && pPin->IsConnected()) {
                HRESULT hr = pPin->Active();
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME tStart) {
    CAutoLock lock(m_pLock);
    if (m_State == State_Stopped) {
        // Pause takes the same lock again on this thread and leaves m_State at State_Paused, which
        // the pin loop below tests for.
        HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    // Set before the pins run, so that a pin calling StreamTime from its Run already gets the new
    // offset.
    m_tStart = tStart;
    // On a filter that is already running the pins are not called again; only the start time
    // changes.
    if (m_State == State_Paused) {
        int cPins = GetPinCount();
        for (int c = 0; c < cPins; c++) {
            CBasePin* pPin = GetPin(c);
            if (pPin != nullptr && pPin->IsConnected()) {
                HRESULT hr = pPin->Run(tStart);
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_State = State_Running;
    return S_OK;
}

// --- IBaseFilter ---

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** ppEnum) {
    CheckPointer(ppEnum, E_POINTER);
    auto* pEnum = new (std::nothrow) CEnumPins(this, nullptr);
    *ppEnum = pEnum;
    if (pEnum == nullptr)
        return E_OUTOFMEMORY;
    // This adds the reference that the caller receives and must release.
    pEnum->NonDelegatingAddRef();
    return NOERROR;
}

STDMETHODIMP CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
    CheckPointer(ppPin, E_POINTER);
    *ppPin = nullptr;
    CheckPointer(Id, E_POINTER);
    CAutoLock lock(m_pLock);
    int cPins = GetPinCount();
    for (int i = 0; i < cPins; i++) {
        CBasePin* pPin = GetPin(i);
        LPWSTR pinId = nullptr;
        // A missing pin, or one that cannot give its id, is skipped so that the search goes on
        // with the next.
        if (pPin == nullptr || FAILED(pPin->QueryId(&pinId)) || pinId == nullptr)
            continue;
        const bool same = std::wcscmp(pinId, Id) == 0;
        // QueryId allocates the text for its caller, so it is freed on both outcomes, before the
        // match is acted on.
        CoTaskMemFree(pinId);
        if (same) {
            *ppPin = pPin;
            pPin->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
    CheckPointer(pInfo, E_POINTER);
    CAutoLock lock(m_pLock);
    pInfo->achName[0] = L'\0';
    if (m_pName != nullptr) {
        // wcsncpy writes no terminator when the name fills the whole count, hence the explicit one
        // below. A name of MAX_FILTER_NAME or more characters is cut to MAX_FILTER_NAME - 1.
        std::wcsncpy(pInfo->achName, m_pName, MAX_FILTER_NAME - 1);
        pInfo->achName[MAX_FILTER_NAME - 1] = L'\0';
    }
    pInfo->pGraph = m_pGraph;
    // The caller must release pGraph when it is not null.
    if (m_pGraph != nullptr)
        m_pGraph->AddRef();
    return NOERROR;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
    CAutoLock lock(m_pLock);
    // The graph holds a reference on us, so we hold none on it (nor on its event sink).
    m_pGraph = pGraph;
    // Cleared first, so that leaving a graph, or joining one without an event sink, does not keep
    // the previous graph's sink.
    m_pSink = nullptr;
    if (m_pGraph != nullptr) {
        IMediaEventSink* pSink = nullptr;
        if (SUCCEEDED(
                m_pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&pSink)))) {
            m_pSink = pSink;
            // QueryInterface added a reference; dropping it at once leaves m_pSink borrowed, valid
            // only as long as the graph keeps the sink alive.
            pSink->Release();
        }
    }
    delete[] m_pName;
    m_pName = nullptr;
    if (pName != nullptr) {
        // The count includes the terminator: "abc" gives 3 + 1 = 4 characters, and all 4 are
        // copied.
        size_t length = std::wcslen(pName) + 1;
        m_pName = new (std::nothrow) WCHAR[length];
        if (m_pName == nullptr)
            return E_OUTOFMEMORY;
        std::wmemcpy(m_pName, pName, length);
    }
    return NOERROR;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR* pVendorInfo) {
    CheckPointer(pVendorInfo, E_POINTER);
    *pVendorInfo = nullptr;
    return E_NOTIMPL;
}

// --- IAMovieSetup ---

namespace {

HRESULT RegisterWithMapper(const AMOVIESETUP_FILTER* pSetup, BOOL bRegister) {
    // GetSetupData returns null unless a derived class overrides it; such a filter has nothing to
    // register, which counts as success.
    if (pSetup == nullptr)
        return NOERROR;
    IFilterMapper2* pMapper = nullptr;
    // The calling thread must have initialised COM, or this fails and its error is returned.
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFilterMapper2, reinterpret_cast<void**>(&pMapper));
    if (FAILED(hr))
        return hr;
    hr = AMovieSetupRegisterFilter2(pSetup, pMapper, bRegister);
    pMapper->Release();
    return hr;
}

}  // namespace

STDMETHODIMP CBaseFilter::Register() {
    return RegisterWithMapper(GetSetupData(), TRUE);
}

STDMETHODIMP CBaseFilter::Unregister() {
    return RegisterWithMapper(GetSetupData(), FALSE);
}

// --- helpers ---

BOOL CBaseFilter::IsActive() const {
    CAutoLock lock(m_pLock);
    return m_State != State_Stopped;
}

HRESULT CBaseFilter::NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
    IMediaEventSink* pSink = m_pSink;
    // Outside a graph, or in one without an event sink, the event is dropped and the caller is
    // told with E_NOTIMPL.
    if (pSink == nullptr)
        return E_NOTIMPL;
    // The graph wants to know which filter stopped on its own.
    if (EventCode == EC_COMPLETE)
        EventParam2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return pSink->Notify(EventCode, EventParam1, EventParam2);
}
