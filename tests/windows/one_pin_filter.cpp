// The shared IBaseFilter part of the tests' own filters: reference counting, the plain state
// changes, the clock and the graph under the filter's lock, and the one pin by enumeration and
// by name.
#include "one_pin_filter.h"

#include <cwchar>

#include "test_com_support.h"

namespace testcom {

OnePinFilter::OnePinFilter(const wchar_t* name, const wchar_t* pinId)
    : m_name(name), m_pinId(pinId) {}

OnePinFilter::~OnePinFilter() {
    // The clock is given back here, but the graph is not: m_pGraph was stored without a reference,
    // so there is none to release.
    if (m_pClock != nullptr)
        m_pClock->Release();
}

void* OnePinFilter::OtherInterface(REFIID) {
    return nullptr;
}

// --- IUnknown ---

STDMETHODIMP OnePinFilter::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr)
        return E_POINTER;
    // The four identifiers share one pointer because these interfaces form a single inheritance
    // chain, and a query for IUnknown has to give the same address each time. On a refusal *ppv is
    // already null, since the condition stores OtherInterface's answer before testing it.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBaseFilter) ||
        IsEqualIID(riid, IID_IMediaFilter) || IsEqualIID(riid, IID_IPersist))
        *ppv = static_cast<IBaseFilter*>(this);
    else if ((*ppv = OtherInterface(riid)) == nullptr)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) OnePinFilter::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) OnePinFilter::Release() {
    // The count goes into a local because the object, and m_cRef with it, may be gone by the
    // return.
    LONG n = InterlockedDecrement(&m_cRef);
    if (n == 0)
        delete this;
    return static_cast<ULONG>(n);
}

// --- IBaseFilter ---

STDMETHODIMP OnePinFilter::GetClassID(CLSID* pClassID) {
    if (pClassID == nullptr)
        return E_POINTER;
    *pClassID = CLSID_NULL;
    return S_OK;
}

HRESULT OnePinFilter::SetState(FILTER_STATE state) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = state;
    return S_OK;
}

STDMETHODIMP OnePinFilter::Stop() {
    return SetState(State_Stopped);
}

STDMETHODIMP OnePinFilter::Pause() {
    return SetState(State_Paused);
}

STDMETHODIMP OnePinFilter::Run(REFERENCE_TIME) {
    return SetState(State_Running);
}

// The timeout is not used: a change made by SetState is complete when it returns, so there is no
// transition to wait for.
STDMETHODIMP OnePinFilter::GetState(DWORD, FILTER_STATE* State) {
    if (State == nullptr)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    *State = m_state;
    return S_OK;
}

STDMETHODIMP OnePinFilter::SetSyncSource(IReferenceClock* pClock) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The new clock gains its reference before the old one loses its own, so setting the same
    // clock again cannot destroy it in between.
    if (pClock != nullptr)
        pClock->AddRef();
    if (m_pClock != nullptr)
        m_pClock->Release();
    m_pClock = pClock;
    return S_OK;
}

STDMETHODIMP OnePinFilter::GetSyncSource(IReferenceClock** pClock) {
    if (pClock == nullptr)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    *pClock = m_pClock;
    // The caller's reference is taken while the lock is held, so SetSyncSource cannot release the
    // clock between the copy and the AddRef. Without a clock the answer is null with S_OK.
    if (m_pClock != nullptr)
        m_pClock->AddRef();
    return S_OK;
}

STDMETHODIMP OnePinFilter::EnumPins(IEnumPins** ppEnum) {
    if (ppEnum == nullptr)
        return E_POINTER;
    *ppEnum = new OnePinEnum(OnlyPin(), 0);
    return S_OK;
}

STDMETHODIMP OnePinFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
    if (Id == nullptr || ppPin == nullptr)
        return E_POINTER;
    if (wcscmp(Id, m_pinId) != 0) {
        *ppPin = nullptr;
        return VFW_E_NOT_FOUND;
    }
    *ppPin = OnlyPin();
    (*ppPin)->AddRef();
    return S_OK;
}

STDMETHODIMP OnePinFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
    if (pInfo == nullptr)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    wcscpy(pInfo->achName, m_name);
    pInfo->pGraph = m_pGraph;
    if (m_pGraph != nullptr)
        m_pGraph->AddRef();
    return S_OK;
}

STDMETHODIMP OnePinFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Null arrives when the filter leaves the graph, and the same assignment then forgets it. A
    // counted pointer would form a cycle with the graph's own reference.
    m_pGraph = pGraph;
    return S_OK;
}

STDMETHODIMP OnePinFilter::QueryVendorInfo(LPWSTR*) {
    return E_NOTIMPL;
}

}  // namespace testcom
