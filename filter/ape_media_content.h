// IAMMediaContent (and the IDispatch under it) of both filters, with which a player shows
// what it plays: each property is a tag item of the file that the filter's pin has open.
// A filter derives from it, names its pin, and answers the interface in its QueryInterface;
// its IUnknown methods are the filter's.
#pragma once

#include <qnetwork.h>

namespace apefilter {

class ApeOutputPin;

class ApeMediaContent : public IAMMediaContent {
public:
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

protected:
    ~ApeMediaContent() = default;
    // The pin whose file the properties describe (null: none, so nothing is found).
    virtual ApeOutputPin* ContentPin() const = 0;

private:
    // A new BSTR of the tag item that the tag table maps to the IAMMediaContent property
    // `property`; VFW_E_NOT_FOUND when none does or the file's tag has no text for it.
    HRESULT TagProperty(const wchar_t* property, BSTR* pbstr);
};

}  // namespace apefilter
