// The shell properties of an open APE file: the texts, lists and numbers of its tag and the
// facts of its header, each as the PROPVARIANT the property system expects, kept in the order
// they were read. Reading the file is the library's; answering IPropertyStore is the handler's.
#pragma once

#include <vector>

#include "quillfen/ape.h"
#include "shell/shell_sdk.h"

namespace apeshell {

class PropertyValues {
public:
    PropertyValues() = default;
    ~PropertyValues() { Clear(); }
    PropertyValues(const PropertyValues&) = delete;
    PropertyValues& operator=(const PropertyValues&) = delete;

    // Replaces what is held with the properties of `decoder`: S_OK, or E_OUTOFMEMORY with
    // nothing held.
    HRESULT Read(qape_decoder* decoder);
    void Clear();

    DWORD Count() const { return static_cast<DWORD>(entries.size()); }
    // The key of property `index`; false outside.
    bool KeyAt(DWORD index, PROPERTYKEY* key) const;
    // A copy of the value of `key` for the caller to clear; VT_EMPTY when the file has none.
    HRESULT CopyValue(REFPROPERTYKEY key, PROPVARIANT* value) const;

private:
    struct Entry {
        PROPERTYKEY key;
        PROPVARIANT value;
    };
    // Takes `value` (cleared on failure, too).
    void Add(const PROPERTYKEY& key, PROPVARIANT* value);
    void ReadTag(qape_decoder* decoder);
    void ReadHeader(qape_decoder* decoder);

    std::vector<Entry> entries;
};

}  // namespace apeshell
