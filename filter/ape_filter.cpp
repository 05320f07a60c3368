// ApeFilter: building a filter with its output pin, and the interfaces both filters answer
// beyond the filter base. The pin's work is the pin's (ape_output_pin*.cpp).
#include "filter/ape_filter.h"

#include <new>

#include "filter/ape_output_pin.h"

namespace apefilter {

ApeFilter::ApeFilter(LPUNKNOWN pUnk, HRESULT* phr, REFCLSID clsid) : CSource(nullptr, pUnk, clsid) {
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

ApeFilter::~ApeFilter() = default;

ApeOutputPin* ApeFilter::OutputPin() const {
    return m_iPins > 0 ? static_cast<ApeOutputPin*>(m_paStreams[0]) : nullptr;
}

STDMETHODIMP ApeFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, __uuidof(IAMMediaContent)) || IsEqualIID(riid, IID_IDispatch))
        return GetInterface(static_cast<IAMMediaContent*>(this), ppv);
    if (IsEqualIID(riid, __uuidof(IAMExtendedSeeking)))
        return GetInterface(static_cast<IAMExtendedSeeking*>(this), ppv);
    return CSource::NonDelegatingQueryInterface(riid, ppv);
}

}  // namespace apefilter
