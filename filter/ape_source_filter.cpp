// ApeSourceFilter: creation with its one pin, the IFileSourceFilter interface and the setup
// data it reports. Opening the file itself is the pin's (ApeOutputPin::OpenFile).
#include "filter/ape_source_filter.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "filter/ape_filter_ids.h"
#include "filter/ape_output_pin.h"

CUnknown* WINAPI ApeSourceFilter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* pFilter = new (std::nothrow) ApeSourceFilter(pUnk, phr);
    if (pFilter == nullptr && phr != nullptr)
        *phr = E_OUTOFMEMORY;
    return pFilter;
}

ApeSourceFilter::ApeSourceFilter(LPUNKNOWN pUnk, HRESULT* phr)
    : CSource(nullptr, pUnk, CLSID_QuillfenApeSource) {
    CAutoLock lock(pStateLock());
    m_paStreams = new (std::nothrow) CSourceStream*[1];
    if (m_paStreams == nullptr) {
        if (phr != nullptr)
            *phr = E_OUTOFMEMORY;
        return;
    }
    // The pin adds itself to the array while it is constructed.
    ApeOutputPin* pPin = new (std::nothrow) ApeOutputPin(phr, this, L"PCM Out");
    if (pPin == nullptr) {
        if (phr != nullptr)
            *phr = E_OUTOFMEMORY;
        return;
    }
    m_paStreams[0] = pPin;
    // A pin that could not add itself (no memory) still sits in the array made here, so that
    // destroying the filter destroys it too.
    if (m_iPins == 0)
        m_iPins = 1;
}

ApeSourceFilter::~ApeSourceFilter() = default;

ApeOutputPin* ApeSourceFilter::OutputPin() const {
    return m_iPins > 0 ? static_cast<ApeOutputPin*>(m_paStreams[0]) : nullptr;
}

// --- IUnknown ---

STDMETHODIMP ApeSourceFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IFileSourceFilter))
        return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
    if (IsEqualIID(riid, __uuidof(IAMMediaContent)) || IsEqualIID(riid, IID_IDispatch))
        return GetInterface(static_cast<IAMMediaContent*>(this), ppv);
    return CSource::NonDelegatingQueryInterface(riid, ppv);
}

// --- IFileSourceFilter ---

STDMETHODIMP ApeSourceFilter::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* /*pmt*/) {
    CheckPointer(pszFileName, E_POINTER);
    ApeOutputPin* pPin = OutputPin();
    if (pPin == nullptr)
        return E_UNEXPECTED;
    // A filter plays one file for its whole life. A later Load changes nothing, not even the
    // stored name, so that GetCurFile keeps naming the file that plays.
    if (pPin->IsFileOpen())
        return S_FALSE;

    const size_t length = std::wcslen(pszFileName) + 1;
    std::unique_ptr<WCHAR[]> copy(new (std::nothrow) WCHAR[length]);
    if (copy != nullptr)
        std::wmemcpy(copy.get(), pszFileName, length);
    const bool stored = copy != nullptr;
    {
        CAutoLock lock(pStateLock());
        m_pFileName = std::move(copy);
    }
    // The pin opens the caller's name, equal to the stored copy and alive for the call, so
    // that no lock is held while it opens; without a stored copy it is given no name and
    // refuses, as the factory refuses a null name.
    return pPin->OpenFile(stored ? pszFileName : nullptr);
}

STDMETHODIMP ApeSourceFilter::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
    CheckPointer(ppszFileName, E_POINTER);
    *ppszFileName = nullptr;
    // The name and the offered type change under the state lock (Load, the pin's OpenFile).
    CAutoLock lock(pStateLock());
    if (m_pFileName != nullptr) {
        size_t bytes = (std::wcslen(m_pFileName.get()) + 1) * sizeof(WCHAR);
        *ppszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (*ppszFileName != nullptr)
            std::memcpy(*ppszFileName, m_pFileName.get(), bytes);
    }
    if (pmt != nullptr) {
        ApeOutputPin* pPin = OutputPin();
        if (pPin != nullptr) {
            CopyMediaType(pmt, &pPin->OfferedMediaType());
        } else {
            CMediaType empty;
            CopyMediaType(pmt, &empty);
        }
    }
    return S_OK;
}

LPAMOVIESETUP_FILTER ApeSourceFilter::GetSetupData() {
    return &g_ApeFilterSetup;
}
