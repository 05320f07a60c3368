// ApeSourceFilter: the source form of the filter. It takes a file name through
// IFileSourceFilter and hands it to its one pin, which opens the file on disk; the pin does
// the rest (ape_filter.h).
#pragma once

#include <memory>

#include "filter/ape_filter.h"

namespace apefilter {

class ApeSourceFilter : public ApeFilter, public IFileSourceFilter {
public:
    // The factory template's creation function.
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    DECLARE_IUNKNOWN
    // IFileSourceFilter, then what both filters answer.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IFileSourceFilter
    STDMETHODIMP Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

    LPAMOVIESETUP_FILTER GetSetupData() override;

private:
    ApeSourceFilter(LPUNKNOWN pUnk, HRESULT* phr);
    ~ApeSourceFilter() override;

    // The name of the open file (or of the last failed attempt), guarded by the state lock.
    std::unique_ptr<WCHAR[]> m_pFileName;
};

}  // namespace apefilter
