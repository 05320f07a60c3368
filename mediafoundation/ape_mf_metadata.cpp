// ApeMetadata: the properties that the tag table gives Media Foundation names, and their texts
// as copies in the task allocator's memory, which the caller frees with PropVariantClear or
// CoTaskMemFree.
#include "mediafoundation/ape_mf_metadata.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "platform/com/tag_table.h"
#include "platform/com/wide_text.h"

namespace apemf {

// Copies the tag's texts out of the decoder once, as pairs of property name and text, and answers
// IMFMetadata calls from that list. ReadItems builds the pairs and Create copies them into the
// object, so later queries need no decoder. The list is constant after construction: lookups
// search it in order, and attempts to set or delete a property are refused.
ApeMetadata::Items ApeMetadata::ReadItems(qape_decoder* decoder) {
    // The tag table names each item's property; one text each, by the table's rules (a list
    // joined by "; ", a year or a track number as its number).
    Items items;
    std::wstring text;
    // Entries without a property name are skipped before their text is read, and those for which
    // no text is reported add nothing. The pairs therefore keep the table's order.
    for (const TagMapping& mapping : TagMappings())
        if (mapping.metadata != nullptr && TagMappingText(decoder, mapping, &text))
            items.emplace_back(mapping.metadata, text);
    return items;
}

HRESULT ApeMetadata::Create(const Items& items, IMFMetadata** ppMetadata) {
    CheckPointer(ppMetadata, E_POINTER);
    auto* metadata = new (std::nothrow) ApeMetadata(items);
    if (metadata == nullptr)
        return E_OUTOFMEMORY;
    metadata->NonDelegatingAddRef();
    *ppMetadata = metadata;
    return S_OK;
}

ApeMetadata::ApeMetadata(const Items& items)
    : CUnknown(TEXT("APE metadata"), nullptr), metadataItems(items) {}

STDMETHODIMP ApeMetadata::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (riid == __uuidof(IMFMetadata))
        return GetInterface(static_cast<IMFMetadata*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// The language is accepted but not stored, so it changes no later answer.
STDMETHODIMP ApeMetadata::SetLanguage(LPCWSTR pwszRFC1766) {
    CheckPointer(pwszRFC1766, E_POINTER);
    return S_OK;
}

STDMETHODIMP ApeMetadata::GetLanguage(LPWSTR* ppwszRFC1766) {
    CheckPointer(ppwszRFC1766, E_POINTER);
    *ppwszRFC1766 = TaskStringCopy(L"");
    return *ppwszRFC1766 != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP ApeMetadata::GetAllLanguages(PROPVARIANT* ppvLanguages) {
    CheckPointer(ppvLanguages, E_POINTER);
    PropVariantInit(ppvLanguages);
    // The answer is a typed vector of zero strings, not VT_EMPTY, so a caller can loop over cElems
    // as usual.
    ppvLanguages->vt = VT_VECTOR | VT_LPWSTR;
    ppvLanguages->calpwstr.cElems = 0;
    ppvLanguages->calpwstr.pElems = nullptr;
    return S_OK;
}

STDMETHODIMP ApeMetadata::SetProperty(LPCWSTR pwszName, const PROPVARIANT* ppvValue) {
    CheckPointer(pwszName, E_POINTER);
    CheckPointer(ppvValue, E_POINTER);
    return E_ACCESSDENIED;
}

STDMETHODIMP ApeMetadata::GetProperty(LPCWSTR pwszName, PROPVARIANT* ppvValue) {
    CheckPointer(pwszName, E_POINTER);
    CheckPointer(ppvValue, E_POINTER);
    // The variant starts as VT_EMPTY, so PropVariantClear has nothing to free after a failure
    // below.
    PropVariantInit(ppvValue);
    for (const auto& item : metadataItems) {
        // Names are compared exactly, case included, and the first match wins.
        if (std::wcscmp(item.first.c_str(), pwszName) != 0)
            continue;
        ppvValue->pwszVal = TaskStringCopy(item.second);
        if (ppvValue->pwszVal == nullptr)
            return E_OUTOFMEMORY;
        // The type is set only once the copy exists; until then the variant still counts as empty.
        ppvValue->vt = VT_LPWSTR;
        return S_OK;
    }
    return MF_E_PROPERTY_NOT_FOUND;
}

STDMETHODIMP ApeMetadata::DeleteProperty(LPCWSTR pwszName) {
    CheckPointer(pwszName, E_POINTER);
    return E_ACCESSDENIED;
}

STDMETHODIMP ApeMetadata::GetAllPropertyNames(PROPVARIANT* ppvNames) {
    CheckPointer(ppvNames, E_POINTER);
    PropVariantInit(ppvNames);
    const auto count = static_cast<ULONG>(metadataItems.size());
    // The extra element keeps the size above zero: with no items, one pointer's worth is
    // requested, and null can only mean that memory ran out.
    auto* names = static_cast<LPWSTR*>(CoTaskMemAlloc(sizeof(LPWSTR) * (count + 1)));
    if (names == nullptr)
        return E_OUTOFMEMORY;
    for (ULONG i = 0; i < count; i++) {
        names[i] = TaskStringCopy(metadataItems[i].first);
        if (names[i] == nullptr) {
            // Frees only the copies already made: if the third fails (i = 2), names 0 and 1 go,
            // then the array. The caller's variant is still VT_EMPTY.
            for (ULONG j = 0; j < i; j++) CoTaskMemFree(names[j]);
            CoTaskMemFree(names);
            return E_OUTOFMEMORY;
        }
    }
    ppvNames->vt = VT_VECTOR | VT_LPWSTR;
    ppvNames->calpwstr.cElems = count;
    ppvNames->calpwstr.pElems = names;
    return S_OK;
}

}  // namespace apemf
