// IAMMediaContent of both filters, with which a player shows what it plays: each property
// is the tag item of the open file (its APE tag, or its ID3v1 tag) that the tag table maps to
// it, handed out as a new BSTR. The IDispatch under it has no type information; it serves the
// properties by name. The tag texts themselves (decoding, binary items, the cap) are the
// codec's.
#include "filter/ape_media_content.h"

#include <cwchar>

#include "filter/ape_output_pin.h"
#include "platform/com/tag_table.h"

namespace apefilter {

namespace {

using Getter = decltype(&ApeMediaContent::get_Title);

// The properties in the interface's order; a property's DISPID is its position plus one.
const struct {
    const wchar_t* name;
    Getter get;
} kProperties[] = {
    {L"AuthorName", &ApeMediaContent::get_AuthorName},
    {L"Title", &ApeMediaContent::get_Title},
    {L"Rating", &ApeMediaContent::get_Rating},
    {L"Description", &ApeMediaContent::get_Description},
    {L"Copyright", &ApeMediaContent::get_Copyright},
    {L"BaseURL", &ApeMediaContent::get_BaseURL},
    {L"LogoURL", &ApeMediaContent::get_LogoURL},
    {L"LogoIconURL", &ApeMediaContent::get_LogoIconURL},
    {L"WatermarkURL", &ApeMediaContent::get_WatermarkURL},
    {L"MoreInfoURL", &ApeMediaContent::get_MoreInfoURL},
    {L"MoreInfoBannerImage", &ApeMediaContent::get_MoreInfoBannerImage},
    {L"MoreInfoBannerURL", &ApeMediaContent::get_MoreInfoBannerURL},
    {L"MoreInfoText", &ApeMediaContent::get_MoreInfoText},
};
constexpr DISPID kPropertyCount = sizeof(kProperties) / sizeof(kProperties[0]);

}  // namespace

HRESULT ApeMediaContent::TagProperty(const wchar_t* property, BSTR* pbstr) {
    CheckPointer(pbstr, E_POINTER);
    *pbstr = nullptr;
    const TagMapping* mapping = TagMappingOfContent(property);
    ApeOutputPin* pPin = ContentPin();
    std::wstring text;
    if (mapping == nullptr || pPin == nullptr || !pPin->TagText(*mapping, &text))
        return VFW_E_NOT_FOUND;
    *pbstr = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *pbstr != nullptr ? S_OK : E_OUTOFMEMORY;
}

// --- IDispatch ---

STDMETHODIMP ApeMediaContent::GetTypeInfoCount(UINT* /*pctinfo*/) {
    return E_NOTIMPL;
}

STDMETHODIMP ApeMediaContent::GetTypeInfo(UINT /*iTInfo*/, LCID /*lcid*/, ITypeInfo** ppTInfo) {
    if (ppTInfo != nullptr)
        *ppTInfo = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP ApeMediaContent::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                                            LCID /*lcid*/, DISPID* rgDispId) {
    CheckPointer(rgszNames, E_POINTER);
    CheckPointer(rgDispId, E_POINTER);
    if (!IsEqualIID(riid, IID_NULL))
        return DISP_E_UNKNOWNINTERFACE;
    if (cNames == 0)
        return E_INVALIDARG;
    // The first name is the member's; the others would name its arguments, and there are none.
    HRESULT hr = S_OK;
    for (UINT i = 0; i < cNames; i++) {
        rgDispId[i] = DISPID_UNKNOWN;
        for (DISPID id = 0; i == 0 && rgszNames[0] != nullptr && id < kPropertyCount; id++)
            if (_wcsicmp(rgszNames[0], kProperties[id].name) == 0)
                rgDispId[0] = id + 1;
        if (rgDispId[i] == DISPID_UNKNOWN)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

STDMETHODIMP ApeMediaContent::Invoke(DISPID dispIdMember, REFIID riid, LCID /*lcid*/, WORD wFlags,
                                     DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                     EXCEPINFO* pExcepInfo, UINT* /*puArgErr*/) {
    CheckPointer(pDispParams, E_POINTER);
    if (!IsEqualIID(riid, IID_NULL))
        return DISP_E_UNKNOWNINTERFACE;
    if (dispIdMember < 1 || dispIdMember > kPropertyCount ||
        (wFlags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) == 0)
        return DISP_E_MEMBERNOTFOUND;
    if (pDispParams->cNamedArgs != 0)
        return DISP_E_NONAMEDARGS;
    if (pDispParams->cArgs != 0)
        return DISP_E_BADPARAMCOUNT;

    BSTR value = nullptr;
    const HRESULT hr = (this->*kProperties[dispIdMember - 1].get)(&value);
    if (FAILED(hr)) {
        // A property that fails (no such tag item) is reported as automation reports errors.
        if (pExcepInfo != nullptr) {
            *pExcepInfo = {};
            pExcepInfo->scode = hr;
        }
        return DISP_E_EXCEPTION;
    }
    if (pVarResult == nullptr) {
        SysFreeString(value);
        return S_OK;
    }
    VariantInit(pVarResult);
    pVarResult->vt = VT_BSTR;
    pVarResult->bstrVal = value;
    return S_OK;
}

// --- IAMMediaContent ---
// Each property is the tag item that the module's tag table maps to it (TagMappings); no tag
// item carries a rating, logos, a watermark or a banner.

STDMETHODIMP ApeMediaContent::get_AuthorName(BSTR* pbstrAuthorName) {
    return TagProperty(L"AuthorName", pbstrAuthorName);
}

STDMETHODIMP ApeMediaContent::get_Title(BSTR* pbstrTitle) {
    return TagProperty(L"Title", pbstrTitle);
}

STDMETHODIMP ApeMediaContent::get_Rating(BSTR* pbstrRating) {
    return TagProperty(L"Rating", pbstrRating);
}

STDMETHODIMP ApeMediaContent::get_Description(BSTR* pbstrDescription) {
    return TagProperty(L"Description", pbstrDescription);
}

STDMETHODIMP ApeMediaContent::get_Copyright(BSTR* pbstrCopyright) {
    return TagProperty(L"Copyright", pbstrCopyright);
}

STDMETHODIMP ApeMediaContent::get_BaseURL(BSTR* pbstrBaseURL) {
    return TagProperty(L"BaseURL", pbstrBaseURL);
}

STDMETHODIMP ApeMediaContent::get_LogoURL(BSTR* pbstrLogoURL) {
    return TagProperty(L"LogoURL", pbstrLogoURL);
}

STDMETHODIMP ApeMediaContent::get_LogoIconURL(BSTR* pbstrLogoURL) {
    return TagProperty(L"LogoIconURL", pbstrLogoURL);
}

STDMETHODIMP ApeMediaContent::get_WatermarkURL(BSTR* pbstrWatermarkURL) {
    return TagProperty(L"WatermarkURL", pbstrWatermarkURL);
}

STDMETHODIMP ApeMediaContent::get_MoreInfoURL(BSTR* pbstrMoreInfoURL) {
    return TagProperty(L"MoreInfoURL", pbstrMoreInfoURL);
}

STDMETHODIMP ApeMediaContent::get_MoreInfoBannerImage(BSTR* pbstrMoreInfoBannerImage) {
    return TagProperty(L"MoreInfoBannerImage", pbstrMoreInfoBannerImage);
}

STDMETHODIMP ApeMediaContent::get_MoreInfoBannerURL(BSTR* pbstrMoreInfoBannerURL) {
    return TagProperty(L"MoreInfoBannerURL", pbstrMoreInfoBannerURL);
}

STDMETHODIMP ApeMediaContent::get_MoreInfoText(BSTR* pbstrMoreInfoText) {
    return TagProperty(L"MoreInfoText", pbstrMoreInfoText);
}

}  // namespace apefilter
