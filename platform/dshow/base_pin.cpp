// CBasePin: connecting to a peer pin by trying media types (the peer's, then ours), the
// pin's identity answers, and IQualityControl. Connection changes hold the filter's state
// lock; allocator work is left to CBaseOutputPin.
#include "platform/dshow/base_pin.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "platform/com/wide_text.h"
#include "platform/dshow/base_filter.h"
#include "platform/dshow/enumerators.h"

// Connects a pin to its peer and keeps the result in m_Connected and m_mt. Connect picks candidate
// types through AgreeMediaType and TryMediaTypes, and AttemptConnection takes each one through
// CheckConnect, CheckMediaType, SetMediaType, the peer's ReceiveConnection and CompleteConnect.
// ReceiveConnection runs the same hooks on the accepting side, so the receiver completes before
// the connector does. A failed attempt ends in BreakConnect, which lets derived pins give back
// what their hooks acquired. Identity and quality calls answer from fields set at construction or
// by SetSink.
CBasePin::CBasePin(const TCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock,
                   HRESULT* /*phr*/, LPCWSTR pName, PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr),
      m_pName(nullptr),
      m_Connected(nullptr),
      m_dir(dir),
      m_pLock(pLock),
      m_bRunTimeError(false),
      m_bCanReconnectWhenActive(false),
      m_bTryMyTypesFirst(false),
      m_pFilter(pFilter),
      m_pQSink(nullptr),
      m_TypeVersion(1),
      m_tStart(0),
      m_tStop(MAX_TIME),
      m_dRate(1.0) {
    // m_pName stays null when no name is given or the allocation fails; QueryId and QueryPinInfo
    // then answer with an empty string.
    if (pName != nullptr) {
        size_t length = std::wcslen(pName) + 1;
        m_pName = new (std::nothrow) WCHAR[length];
        if (m_pName != nullptr)
            std::wmemcpy(m_pName, pName, length);
    }
}

CBasePin::~CBasePin() {
    delete[] m_pName;
    if (m_Connected != nullptr)
        m_Connected->Release();
}

// --- IUnknown ---

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IPin))
        return GetInterface(static_cast<IPin*>(this), ppv);
    if (IsEqualIID(riid, IID_IQualityControl))
        return GetInterface(static_cast<IQualityControl*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() {
    // The pin has no count of its own: a reference on it keeps the whole filter alive, and
    // releasing the last one can destroy the filter. The filter must therefore delete its pins
    // itself.
    return m_pFilter->AddRef();
}

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() {
    return m_pFilter->Release();
}

// --- IPin: connection ---

STDMETHODIMP CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
    CheckPointer(pReceivePin, E_POINTER);
    CAutoLock lock(m_pLock);
    if (m_Connected != nullptr)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !m_bCanReconnectWhenActive)
        return VFW_E_NOT_STOPPED;
    // Null means that the caller accepts any type the two pins can agree on.
    if (pmt == nullptr)
        return AgreeMediaType(pReceivePin, nullptr);
    CMediaType mt;
    HRESULT hr = mt.Set(*pmt);
    if (FAILED(hr))
        return hr;
    return AgreeMediaType(pReceivePin, &mt);
}

HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt) {
    // A fully specified type is the only one to try.
    if (pmt != nullptr && !pmt->IsPartiallySpecified())
        return AttemptConnection(pReceivePin, pmt);

    HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int i = 0; i < 2; i++) {
        IEnumMediaTypes* pEnum = nullptr;
        // With m_bTryMyTypesFirst false, round 0 uses the peer's types and round 1 ours; with it
        // true, round 0 fails the test and uses ours, then round 1 the peer's.
        HRESULT hr = (i == (m_bTryMyTypesFirst ? 1 : 0)) ? pReceivePin->EnumMediaTypes(&pEnum)
                                                         : EnumMediaTypes(&pEnum);
        if (SUCCEEDED(hr) && pEnum != nullptr) {
            hr = TryMediaTypes(pReceivePin, pmt, pEnum);
            pEnum->Release();
            if (SUCCEEDED(hr))
                return NOERROR;
            // Keep the most telling failure: a plain refusal says less than anything else.
            if (hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED)
                hrFailure = hr;
        }
    }
    return hrFailure;
}

HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum) {
    // The enumerator may already have been read from, so it is rewound to offer the full list.
    HRESULT hr = pEnum->Reset();
    if (FAILED(hr))
        return hr;
    HRESULT hrFailure = S_OK;
    for (;;) {
        AM_MEDIA_TYPE* pMediaType = nullptr;
        ULONG fetched = 0;
        hr = pEnum->Next(1, &pMediaType, &fetched);
        if (hr != S_OK || fetched != 1 || pMediaType == nullptr) {
            if (pMediaType != nullptr)
                DeleteMediaType(pMediaType);
            // The list is used up. If hrFailure is still S_OK, no candidate was ever tried, and
            // that must not be returned as success.
            return S_OK == hrFailure ? VFW_E_NO_ACCEPTABLE_TYPES : hrFailure;
        }
        CMediaType candidate;
        hr = candidate.Set(*pMediaType);
        // The enumerator's block belongs to us and is freed here on every path; from now on only
        // candidate is used.
        DeleteMediaType(pMediaType);
        if (SUCCEEDED(hr)) {
            // A partial type acts as a filter: candidates that do not match it never reach the
            // peer.
            if (pmt == nullptr || candidate.MatchesPartial(pmt))
                hr = AttemptConnection(pReceivePin, &candidate);
            else
                hr = VFW_E_NO_ACCEPTABLE_TYPES;
        }
        if (SUCCEEDED(hr))
            return hr;
        // The first failure is recorded whatever it is; later ones replace it only if they are not
        // plain refusals. E_FAIL, then VFW_E_NO_TRANSPORT, then VFW_E_TYPE_NOT_ACCEPTED returns
        // VFW_E_NO_TRANSPORT.
        if (hrFailure == S_OK ||
            (hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED))
            hrFailure = hr;
    }
}

HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt) {
    HRESULT hr = CheckConnect(pReceivePin);
    if (FAILED(hr)) {
        // CheckConnect may have acquired something in a derived pin before failing, so it is
        // undone even though no connection was made.
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(pmt);
    if (hr == S_OK) {
        // Recorded before the hooks and the peer are called, so that they already see this pin as
        // connected.
        m_Connected = pReceivePin;
        m_Connected->AddRef();
        hr = SetMediaType(pmt);
        if (SUCCEEDED(hr)) {
            hr = pReceivePin->ReceiveConnection(static_cast<IPin*>(this), pmt);
            if (SUCCEEDED(hr)) {
                hr = CompleteConnect(pReceivePin);
                if (SUCCEEDED(hr))
                    return hr;
                // The peer accepted in ReceiveConnection and counts itself connected, so it has to
                // be told; when ReceiveConnection itself fails, the peer is not called again.
                pReceivePin->Disconnect();
            }
        }
    } else if (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) {
        // CheckMediaType refuses with any code but S_OK. S_FALSE has to become an error here, or
        // TryMediaTypes would take it for a finished connection and stop.
        hr = VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Still null when the type was refused, because the peer is recorded only after CheckMediaType
    // agrees.
    if (m_Connected != nullptr) {
        m_Connected->Release();
        m_Connected = nullptr;
    }
    BreakConnect();
    return hr;
}

STDMETHODIMP CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
    CheckPointer(pConnector, E_POINTER);
    CheckPointer(pmt, E_POINTER);
    CAutoLock lock(m_pLock);
    if (m_Connected != nullptr)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !m_bCanReconnectWhenActive)
        return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(pConnector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    // The hooks get a CMediaType, while the connector passes a plain AM_MEDIA_TYPE.
    CMediaType mt;
    hr = mt.Set(*pmt);
    if (SUCCEEDED(hr))
        hr = CheckMediaType(&mt);
    // Catches both a failed Set and a refusal by CheckMediaType, including S_FALSE. Nothing is
    // recorded in m_Connected yet, so BreakConnect is the only undo needed.
    if (hr != S_OK) {
        BreakConnect();
        return (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }
    m_Connected = pConnector;
    m_Connected->AddRef();
    hr = SetMediaType(&mt);
    if (SUCCEEDED(hr))
        hr = CompleteConnect(pConnector);
    if (SUCCEEDED(hr))
        return NOERROR;
    m_Connected->Release();
    m_Connected = nullptr;
    BreakConnect();
    return hr;
}

STDMETHODIMP CBasePin::Disconnect() {
    CAutoLock lock(m_pLock);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    return DisconnectInternal();
}

// Expects the caller to hold the lock and to have checked the filter state, as Disconnect does.
// S_FALSE means that there was no connection.
HRESULT CBasePin::DisconnectInternal() {
    if (m_Connected == nullptr)
        return S_FALSE;
    // Runs while m_Connected is still set. If it fails, the peer reference and the media type stay
    // as they are and the pin remains connected.
    HRESULT hr = BreakConnect();
    if (FAILED(hr))
        return hr;
    m_Connected->Release();
    m_Connected = nullptr;
    m_mt.InitMediaType();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pPin) {
    CheckPointer(pPin, E_POINTER);
    CAutoLock lock(m_pLock);
    *pPin = m_Connected;
    if (m_Connected == nullptr)
        return VFW_E_NOT_CONNECTED;
    // The caller gets its own reference; an unconnected pin has already answered null and
    // VFW_E_NOT_CONNECTED.
    m_Connected->AddRef();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
    CheckPointer(pmt, E_POINTER);
    CAutoLock lock(m_pLock);
    if (m_Connected == nullptr) {
        // The caller gets a well-defined empty type even on failure: there is no format block to
        // free, and samples are fixed at size 1.
        std::memset(pmt, 0, sizeof(*pmt));
        pmt->bFixedSizeSamples = TRUE;
        pmt->lSampleSize = 1;
        return VFW_E_NOT_CONNECTED;
    }
    // The copy has its own format block, which the caller must free.
    return CopyMediaType(pmt, &m_mt);
}

// --- IPin: identity ---

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* pInfo) {
    CheckPointer(pInfo, E_POINTER);
    pInfo->pFilter = m_pFilter;
    // The caller must release pFilter after use.
    if (m_pFilter != nullptr)
        m_pFilter->AddRef();
    pInfo->achName[0] = L'\0';
    if (m_pName != nullptr) {
        // Longer names are cut to MAX_PIN_NAME - 1 characters, and the terminator is written
        // separately because wcsncpy omits it in that case.
        std::wcsncpy(pInfo->achName, m_pName, MAX_PIN_NAME - 1);
        pInfo->achName[MAX_PIN_NAME - 1] = L'\0';
    }
    pInfo->dir = m_dir;
    return NOERROR;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* pPinDir) {
    CheckPointer(pPinDir, E_POINTER);
    *pPinDir = m_dir;
    return NOERROR;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* Id) {
    CheckPointer(Id, E_POINTER);
    const WCHAR* name = m_pName != nullptr ? m_pName : L"";
    *Id = TaskStringCopy(name, std::wcslen(name));
    return *Id != nullptr ? NOERROR : E_OUTOFMEMORY;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
    CheckPointer(pmt, E_POINTER);
    CMediaType mt;
    if (FAILED(mt.Set(*pmt)))
        return S_FALSE;
    HRESULT hr = CheckMediaType(&mt);
    // Every refusal, error codes included, is reported as S_FALSE, so a caller must compare with
    // S_OK rather than use SUCCEEDED.
    return hr == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
    CheckPointer(ppEnum, E_POINTER);
    auto* pEnum = new (std::nothrow) CEnumMediaTypes(this, nullptr);
    *ppEnum = pEnum;
    if (pEnum == nullptr)
        return E_OUTOFMEMORY;
    pEnum->NonDelegatingAddRef();
    return NOERROR;
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin** /*apPin*/, ULONG* /*nPin*/) {
    return E_NOTIMPL;
}

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    // The segment is only stored, for CurrentStartTime, CurrentStopTime and CurrentRate; it is not
    // passed on from here.
    m_tStart = tStart;
    m_tStop = tStop;
    m_dRate = dRate;
    return S_OK;
}

// --- IQualityControl ---

STDMETHODIMP CBasePin::Notify(IBaseFilter* pSender, Quality q) {
    IQualityControl* pSink = m_pQSink;
    if (pSink == nullptr)
        return E_NOTIMPL;
    return pSink->Notify(pSender, q);
}

STDMETHODIMP CBasePin::SetSink(IQualityControl* piqc) {
    CAutoLock lock(m_pLock);
    // No reference is taken, so whoever sets a sink must keep it alive or call SetSink with null
    // before it goes away.
    m_pQSink = piqc;
    return NOERROR;
}

// --- hooks ---

HRESULT CBasePin::SetMediaType(const CMediaType* pmt) {
    return m_mt.Set(*pmt);
}

HRESULT CBasePin::CheckConnect(IPin* pPin) {
    PIN_DIRECTION pd;
    HRESULT hr = pPin->QueryDirection(&pd);
    if (FAILED(hr))
        return hr;
    // Two pins of the same direction never connect.
    if (pd == m_dir)
        return VFW_E_INVALID_DIRECTION;
    return NOERROR;
}

// An override must not rely on m_Connected: it is still set when DisconnectInternal calls this,
// but already null after a failed connection attempt. It must also cope with a CheckConnect that
// stopped halfway.
HRESULT CBasePin::BreakConnect() {
    return NOERROR;
}

HRESULT CBasePin::CompleteConnect(IPin* /*pReceivePin*/) {
    return NOERROR;
}

HRESULT CBasePin::GetMediaType(int iPosition, CMediaType* /*pMediaType*/) {
    // The base pin offers no types of its own. VFW_S_NO_MORE_ITEMS is a success code, so callers
    // must test for S_OK to know that they got a type.
    return iPosition < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

HRESULT CBasePin::Run(REFERENCE_TIME /*tStart*/) {
    return NOERROR;
}

BOOL CBasePin::IsStopped() const {
    return m_pFilter->IsStopped();
}
