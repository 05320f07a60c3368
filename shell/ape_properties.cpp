// PropertyValues: the properties that the tag table gives the shell (texts, lists split into
// vectors, the numbers of "Track" and "Year"), the header's facts in the units of the
// property system, and the PROPVARIANTs that hold them (strings from the task allocator, as
// PropVariantClear frees them).
#include "shell/ape_properties.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/com/tag_table.h"
#include "platform/com/wide_text.h"

namespace apeshell {

namespace {

// What System.Audio.Format says of every file.
const wchar_t kFormatName[] = L"APE";

// A copy of `text` from the task allocator; memory running out ends the reading.
LPWSTR TaskString(const std::wstring& text) {
    LPWSTR copy = TaskStringCopy(text);
    if (copy == nullptr)
        throw std::bad_alloc();
    return copy;
}

}  // namespace

HRESULT PropertyValues::Read(qape_decoder* decoder) {
    Clear();
    try {
        ReadTag(decoder);
        ReadHeader(decoder);
    } catch (const std::bad_alloc&) {
        Clear();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void PropertyValues::Clear() {
    for (Entry& entry : entries) PropVariantClear(&entry.value);
    entries.clear();
}

bool PropertyValues::KeyAt(DWORD index, PROPERTYKEY* key) const {
    if (index >= entries.size())
        return false;
    *key = entries[index].key;
    return true;
}

HRESULT PropertyValues::CopyValue(REFPROPERTYKEY key, PROPVARIANT* value) const {
    PropVariantInit(value);
    for (const Entry& entry : entries) {
        if (IsEqualPropertyKey(entry.key, key))
            return PropVariantCopy(value, &entry.value);
    }
    return S_OK;
}

void PropertyValues::Add(const PROPERTYKEY& key, PROPVARIANT* value) {
    try {
        entries.push_back(Entry{key, *value});
    } catch (...) {
        PropVariantClear(value);
        throw;
    }
}

void PropertyValues::ReadTag(qape_decoder* decoder) {
    for (const TagMapping& mapping : TagMappings()) {
        if (mapping.shell == nullptr)
            continue;
        PROPVARIANT value;
        PropVariantInit(&value);
        if (mapping.form == TagForm::List) {
            // A property of several strings: one per value of the list.
            const std::vector<std::wstring> values = TagMappingValues(decoder, mapping);
            if (values.empty())
                continue;
            const auto bytes = values.size() * sizeof(LPWSTR);
            auto* elements = static_cast<LPWSTR*>(CoTaskMemAlloc(bytes));
            if (elements == nullptr)
                throw std::bad_alloc();
            std::memset(elements, 0, bytes);
            value.vt = VT_VECTOR | VT_LPWSTR;
            value.calpwstr.pElems = elements;
            try {
                for (const std::wstring& text : values)
                    elements[value.calpwstr.cElems++] = TaskString(text);
            } catch (...) {
                PropVariantClear(&value);
                throw;
            }
        } else if (mapping.form == TagForm::Text) {
            std::wstring text;
            if (!TagMappingText(decoder, mapping, &text))
                continue;
            value.vt = VT_LPWSTR;
            value.pwszVal = TaskString(text);
        } else {
            const ULONG number = TagMappingNumber(decoder, mapping);
            if (number == 0)
                continue;
            value.vt = VT_UI4;
            value.ulVal = number;
        }
        Add(*mapping.shell, &value);
    }
}

void PropertyValues::ReadHeader(qape_decoder* decoder) {
    qape_format format = {};
    qape_facts facts = {};
    qape_tag_info tag = {};
    if (qape_get_format(decoder, &format) != QAPE_OK ||
        qape_get_facts(decoder, &facts) != QAPE_OK || qape_get_tag_info(decoder, &tag) != QAPE_OK)
        return;
    auto addNumber = [this](const PROPERTYKEY& key, ULONG number) {
        PROPVARIANT value;
        PropVariantInit(&value);
        value.vt = VT_UI4;
        value.ulVal = number;
        Add(key, &value);
    };
    const std::int64_t blocks = facts.total_blocks;
    const std::int64_t rate = format.sample_rate;
    if (blocks > 0 && rate > 0) {
        // In 100-ns units, whole seconds apart so that no product overflows.
        constexpr std::int64_t kUnits = 10000000;
        PROPVARIANT duration;
        PropVariantInit(&duration);
        duration.vt = VT_UI8;
        duration.uhVal.QuadPart =
            static_cast<ULONGLONG>(blocks / rate * kUnits + blocks % rate * kUnits / rate);
        Add(PKEY_Media_Duration, &duration);
        // The audio's bits per second: the file without its tag (a cover picture is no audio).
        const std::int64_t audioBytes = facts.file_bytes - tag.bytes;
        const double bitrate = static_cast<double>(audioBytes) * 8.0 * static_cast<double>(rate) /
                               static_cast<double>(blocks);
        if (audioBytes > 0 && bitrate < 4294967295.0)
            addNumber(PKEY_Audio_EncodingBitrate, static_cast<ULONG>(bitrate));
    }
    if (rate > 0)
        addNumber(kAudioSampleRate, static_cast<ULONG>(rate));
    if (format.channels > 0)
        addNumber(kAudioChannelCount, static_cast<ULONG>(format.channels));
    if (format.bits_per_sample > 0)
        addNumber(kAudioSampleSize, static_cast<ULONG>(format.bits_per_sample));
    PROPVARIANT name;
    PropVariantInit(&name);
    name.vt = VT_LPWSTR;
    name.pwszVal = TaskString(kFormatName);
    Add(kAudioFormat, &name);
    // Every frame codes to a size of its own.
    PROPVARIANT variable;
    PropVariantInit(&variable);
    variable.vt = VT_BOOL;
    variable.boolVal = VARIANT_TRUE;
    Add(PKEY_Audio_IsVariableBitRate, &variable);
}

}  // namespace apeshell
