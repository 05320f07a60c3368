// ApeParserFilter: the parser form of the filter, reached by graph builders that put their
// own stream reader in front of every file. Its input pin "Input" takes the reader's output
// and opens the file through it; its output pin is the source's own "PCM Out" (ape_filter.h).
#pragma once

#include <memory>

#include "filter/ape_filter.h"

namespace apefilter {

class ApeParserInputPin;

class ApeParserFilter : public ApeFilter {
public:
    // The factory template's creation function.
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    // The input pin first, then the output pin.
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    // By the pins' ids: "Input", and "1" for the output pin as on the source.
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;

    LPAMOVIESETUP_FILTER GetSetupData() override;

private:
    ApeParserFilter(LPUNKNOWN pUnk, HRESULT* phr);
    ~ApeParserFilter() override;

    std::unique_ptr<ApeParserInputPin> m_pInput;  // null only when it could not be made
};

}  // namespace apefilter
