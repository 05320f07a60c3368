// ApeSourceFilter's IAMMediaContent, with which a player shows what it plays: each property
// is a tag item of the open file (its APE tag, or its ID3v1 tag), handed out as a new BSTR.
// The IDispatch under it has no type information; it serves the properties by name. The tag
// texts themselves (decoding, binary items, the cap) are the codec's.
#include <cwchar>

#include "filter/ape_output_pin.h"
#include "filter/ape_source_filter.h"

namespace {

using Getter = decltype(&ApeSourceFilter::get_Title);

// The properties in the interface's order; a property's DISPID is its position plus one.
const struct {
    const wchar_t* name;
    Getter get;
} kProperties[] = {
    {L"AuthorName", &ApeSourceFilter::get_AuthorName},
    {L"Title", &ApeSourceFilter::get_Title},
    {L"Rating", &ApeSourceFilter::get_Rating},
    {L"Description", &ApeSourceFilter::get_Description},
    {L"Copyright", &ApeSourceFilter::get_Copyright},
    {L"BaseURL", &ApeSourceFilter::get_BaseURL},
    {L"LogoURL", &ApeSourceFilter::get_LogoURL},
    {L"LogoIconURL", &ApeSourceFilter::get_LogoIconURL},
    {L"WatermarkURL", &ApeSourceFilter::get_WatermarkURL},
    {L"MoreInfoURL", &ApeSourceFilter::get_MoreInfoURL},
    {L"MoreInfoBannerImage", &ApeSourceFilter::get_MoreInfoBannerImage},
    {L"MoreInfoBannerURL", &ApeSourceFilter::get_MoreInfoBannerURL},
    {L"MoreInfoText", &ApeSourceFilter::get_MoreInfoText},
};
constexpr DISPID kPropertyCount = sizeof(kProperties) / sizeof(kProperties[0]);

}  // namespace

HRESULT ApeSourceFilter::TagProperty(const char16_t* name, BSTR* pbstr) {
    CheckPointer(pbstr, E_POINTER);
    *pbstr = nullptr;
    ApeOutputPin* pPin = OutputPin();
    std::u16string text;
    if (name == nullptr || pPin == nullptr || !pPin->TagText(name, &text))
        return VFW_E_NOT_FOUND;
    static_assert(sizeof(OLECHAR) == sizeof(char16_t), "BSTRs hold UTF-16");
    *pbstr = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                               static_cast<UINT>(text.size()));
    return *pbstr != nullptr ? S_OK : E_OUTOFMEMORY;
}

// --- IDispatch ---

STDMETHODIMP ApeSourceFilter::GetTypeInfoCount(UINT* /*pctinfo*/) {
    return E_NOTIMPL;
}

STDMETHODIMP ApeSourceFilter::GetTypeInfo(UINT /*iTInfo*/, LCID /*lcid*/, ITypeInfo** ppTInfo) {
    if (ppTInfo != nullptr)
        *ppTInfo = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP ApeSourceFilter::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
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

STDMETHODIMP ApeSourceFilter::Invoke(DISPID dispIdMember, REFIID riid, LCID /*lcid*/, WORD wFlags,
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
// Each property is the tag item that the APE tag's conventions name for the same thing
// ("File": where the file lives, "Related": where more about it is, "Abstract": a summary);
// of these, ID3v1 tags have Artist, Title and Comment. No tag item carries a rating, logos,
// a watermark or a banner.

STDMETHODIMP ApeSourceFilter::get_AuthorName(BSTR* pbstrAuthorName) {
    return TagProperty(u"Artist", pbstrAuthorName);
}

STDMETHODIMP ApeSourceFilter::get_Title(BSTR* pbstrTitle) {
    return TagProperty(u"Title", pbstrTitle);
}

STDMETHODIMP ApeSourceFilter::get_Rating(BSTR* pbstrRating) {
    return TagProperty(nullptr, pbstrRating);
}

STDMETHODIMP ApeSourceFilter::get_Description(BSTR* pbstrDescription) {
    return TagProperty(u"Comment", pbstrDescription);
}

STDMETHODIMP ApeSourceFilter::get_Copyright(BSTR* pbstrCopyright) {
    return TagProperty(u"Copyright", pbstrCopyright);
}

STDMETHODIMP ApeSourceFilter::get_BaseURL(BSTR* pbstrBaseURL) {
    return TagProperty(u"File", pbstrBaseURL);
}

STDMETHODIMP ApeSourceFilter::get_LogoURL(BSTR* pbstrLogoURL) {
    return TagProperty(nullptr, pbstrLogoURL);
}

STDMETHODIMP ApeSourceFilter::get_LogoIconURL(BSTR* pbstrLogoURL) {
    return TagProperty(nullptr, pbstrLogoURL);
}

STDMETHODIMP ApeSourceFilter::get_WatermarkURL(BSTR* pbstrWatermarkURL) {
    return TagProperty(nullptr, pbstrWatermarkURL);
}

STDMETHODIMP ApeSourceFilter::get_MoreInfoURL(BSTR* pbstrMoreInfoURL) {
    return TagProperty(u"Related", pbstrMoreInfoURL);
}

STDMETHODIMP ApeSourceFilter::get_MoreInfoBannerImage(BSTR* pbstrMoreInfoBannerImage) {
    return TagProperty(nullptr, pbstrMoreInfoBannerImage);
}

STDMETHODIMP ApeSourceFilter::get_MoreInfoBannerURL(BSTR* pbstrMoreInfoBannerURL) {
    return TagProperty(nullptr, pbstrMoreInfoBannerURL);
}

STDMETHODIMP ApeSourceFilter::get_MoreInfoText(BSTR* pbstrMoreInfoText) {
    return TagProperty(u"Abstract", pbstrMoreInfoText);
}
