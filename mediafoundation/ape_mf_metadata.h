// The source's metadata: the tag's texts under their Media Foundation property names (which
// tag item gives which property), read when the source opens and handed out as text
// (VT_LPWSTR). Read-only; the texts' rules (encodings, lists, the cap) are the codec's.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "mediafoundation/mf_declarations.h"
#include "platform/com/unknown.h"
#include "quillfen/ape.h"

namespace apemf {

class ApeMetadata final : public CUnknown, public IMFMetadata {
public:
    using Items = std::vector<std::pair<std::wstring, std::wstring>>;
    // The properties the tag of `decoder` has, in the order a player lists them.
    static Items ReadItems(qape_decoder* decoder);
    static HRESULT Create(const Items& items, IMFMetadata** ppMetadata);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // The texts carry no language: every language gives the same, and the list is empty.
    STDMETHODIMP SetLanguage(LPCWSTR pwszRFC1766) override;
    STDMETHODIMP GetLanguage(LPWSTR* ppwszRFC1766) override;
    STDMETHODIMP GetAllLanguages(PROPVARIANT* ppvLanguages) override;
    // E_ACCESSDENIED: the file's tag is not written through the source.
    STDMETHODIMP SetProperty(LPCWSTR pwszName, const PROPVARIANT* ppvValue) override;
    STDMETHODIMP GetProperty(LPCWSTR pwszName, PROPVARIANT* ppvValue) override;
    STDMETHODIMP DeleteProperty(LPCWSTR pwszName) override;
    STDMETHODIMP GetAllPropertyNames(PROPVARIANT* ppvNames) override;

private:
    explicit ApeMetadata(const Items& items);
    ~ApeMetadata() override = default;

    const Items metadataItems;
};

}  // namespace apemf
