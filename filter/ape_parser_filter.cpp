// ApeParserFilter: creation with its input pin beside the shared output pin, the pin set the
// filter base walks, and the setup data it reports. Opening is the input pin's.
#include "filter/ape_parser_filter.h"

#include <new>

#include "filter/ape_filter_ids.h"
#include "filter/ape_parser_input_pin.h"

namespace apefilter {

CUnknown* WINAPI ApeParserFilter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    return CreatedObject(new (std::nothrow) ApeParserFilter(pUnk, phr), phr);
}

ApeParserFilter::ApeParserFilter(LPUNKNOWN pUnk, HRESULT* phr)
    : ApeFilter(pUnk, phr, CLSID_QuillfenApeParser) {
    ApeOutputPin* pOutput = OutputPin();
    if (pOutput != nullptr)
        m_pInput.reset(new (std::nothrow)
                           ApeParserInputPin(phr, this, pStateLock(), pOutput, L"Input"));
    if (m_pInput == nullptr && phr != nullptr)
        *phr = E_OUTOFMEMORY;
}

ApeParserFilter::~ApeParserFilter() = default;

int ApeParserFilter::GetPinCount() {
    return (m_pInput != nullptr ? 1 : 0) + ApeFilter::GetPinCount();
}

CBasePin* ApeParserFilter::GetPin(int n) {
    if (m_pInput == nullptr)
        return ApeFilter::GetPin(n);
    return n == 0 ? m_pInput.get() : ApeFilter::GetPin(n - 1);
}

STDMETHODIMP ApeParserFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
    // The output pin's id counts the stream pins only; every pin answers its own id.
    return CBaseFilter::FindPin(Id, ppPin);
}

LPAMOVIESETUP_FILTER ApeParserFilter::GetSetupData() {
    return &g_ApeParserSetup;
}

}  // namespace apefilter
