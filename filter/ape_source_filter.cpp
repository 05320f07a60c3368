// ApeSourceFilter: creation, the IFileSourceFilter interface and the setup data it reports.
// Opening the file itself is the pin's (ApeOutputPin::OpenFile), on disk.
#include "filter/ape_source_filter.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "filter/ape_filter_ids.h"
#include "filter/ape_output_pin.h"
#include "platform/com/wide_text.h"

namespace apefilter {

CUnknown* WINAPI ApeSourceFilter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    return CreatedObject(new (std::nothrow) ApeSourceFilter(pUnk, phr), phr);
}

ApeSourceFilter::ApeSourceFilter(LPUNKNOWN pUnk, HRESULT* phr)
    : ApeFilter(pUnk, phr, CLSID_QuillfenApeSource) {}

ApeSourceFilter::~ApeSourceFilter() = default;

// --- IUnknown ---

STDMETHODIMP ApeSourceFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IFileSourceFilter))
        return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
    return ApeFilter::NonDelegatingQueryInterface(riid, ppv);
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
    const HRESULT hr = pPin->OpenFile(stored ? pszFileName : nullptr);
    // The tracks of a CD image, from its tag or the cue sheet beside it, become markers.
    if (hr == S_OK)
        LoadMarkers(pszFileName);
    return hr;
}

STDMETHODIMP ApeSourceFilter::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
    CheckPointer(ppszFileName, E_POINTER);
    *ppszFileName = nullptr;
    // The name and the offered type change under the state lock (Load, the pin's OpenFile).
    CAutoLock lock(pStateLock());
    // A copy that cannot be had leaves the name null; the call still succeeds.
    if (m_pFileName != nullptr)
        *ppszFileName = TaskStringCopy(m_pFileName.get(), std::wcslen(m_pFileName.get()));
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

}  // namespace apefilter
