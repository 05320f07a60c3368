// ApeSourceFilter: the DirectShow source filter object. It takes a file name through
// IFileSourceFilter and hands it to its one pin, which opens the file; the pin does the rest.
// IAMMediaContent shows a player the file's tag (ape_media_content.cpp).
#pragma once

#include <qnetwork.h>

#include <memory>

#include "platform/dshow/source.h"

class ApeOutputPin;

class ApeSourceFilter : public CSource, public IFileSourceFilter, public IAMMediaContent {
public:
    // The factory template's creation function.
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    DECLARE_IUNKNOWN
    // IFileSourceFilter, IAMMediaContent and its IDispatch, then the filter base.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IFileSourceFilter
    STDMETHODIMP Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

    // IDispatch: no type information; the properties by name, read with DISPATCH_PROPERTYGET.
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                               DISPID* rgDispId) override;
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                        DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                        UINT* puArgErr) override;

    // IAMMediaContent: each a new BSTR from the file's tag, VFW_E_NOT_FOUND without one.
    STDMETHODIMP get_AuthorName(BSTR* pbstrAuthorName) override;
    STDMETHODIMP get_Title(BSTR* pbstrTitle) override;
    STDMETHODIMP get_Rating(BSTR* pbstrRating) override;
    STDMETHODIMP get_Description(BSTR* pbstrDescription) override;
    STDMETHODIMP get_Copyright(BSTR* pbstrCopyright) override;
    STDMETHODIMP get_BaseURL(BSTR* pbstrBaseURL) override;
    STDMETHODIMP get_LogoURL(BSTR* pbstrLogoURL) override;
    STDMETHODIMP get_LogoIconURL(BSTR* pbstrLogoURL) override;
    STDMETHODIMP get_WatermarkURL(BSTR* pbstrWatermarkURL) override;
    STDMETHODIMP get_MoreInfoURL(BSTR* pbstrMoreInfoURL) override;
    STDMETHODIMP get_MoreInfoBannerImage(BSTR* pbstrMoreInfoBannerImage) override;
    STDMETHODIMP get_MoreInfoBannerURL(BSTR* pbstrMoreInfoBannerURL) override;
    STDMETHODIMP get_MoreInfoText(BSTR* pbstrMoreInfoText) override;

    LPAMOVIESETUP_FILTER GetSetupData() override;

private:
    ApeSourceFilter(LPUNKNOWN pUnk, HRESULT* phr);
    ~ApeSourceFilter() override;

    ApeOutputPin* OutputPin() const;
    // A new BSTR of the tag field `name` (null: a property no tag item answers).
    HRESULT TagProperty(const char16_t* name, BSTR* pbstr);

    // The name of the open file (or of the last failed attempt), guarded by the state lock.
    std::unique_ptr<WCHAR[]> m_pFileName;
};
