// PropertyValues: which tag item gives which property (texts, lists split into vectors, the
// numbers of "Track" and "Year"), the header's facts in the units of the property system,
// and the PROPVARIANTs that hold them (strings from the task allocator, as PropVariantClear
// frees them).
#include "shell/ape_properties.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "platform/com/wide_text.h"

namespace apeshell {

namespace {

// How an item's text becomes a property.
enum class Form {
    Text,    // one string, the values of a list joined by "; "
    List,    // a vector of strings, one per value
    Number,  // the number its text starts with ("3" or "3/12"), when above 0
    Year,    // the first four-digit number in its text ("2011" or "2011-09-27"), when above 0
};

struct TagProperty {
    const PROPERTYKEY* key;
    const char* item;   // the tag item's name, compared without case
    const char* other;  // the name other taggers give it, tried when there is no `item`
    Form form;
};

// The names are those of APE tags; an ID3v1 tag gives Title, Artist, Album, Year, Comment,
// Track and Genre under the same names.
const TagProperty kTagProperties[] = {
    {&PKEY_Title, "Title", nullptr, Form::Text},
    {&PKEY_Music_Artist, "Artist", nullptr, Form::List},
    {&PKEY_Music_AlbumArtist, "Album Artist", "AlbumArtist", Form::List},
    {&PKEY_Music_AlbumTitle, "Album", nullptr, Form::Text},
    {&PKEY_Music_Genre, "Genre", nullptr, Form::List},
    {&PKEY_Music_TrackNumber, "Track", nullptr, Form::Number},
    {&PKEY_Media_Year, "Year", nullptr, Form::Year},
    {&PKEY_Music_Composer, "Composer", nullptr, Form::List},
    {&PKEY_Comment, "Comment", nullptr, Form::Text},
    {&PKEY_Copyright, "Copyright", nullptr, Form::Text},
    {&PKEY_Music_PartOfSet, "Disc", "DiscNumber", Form::Text},
};

// The name under which the tag holds the item of `p`; null when it has neither.
const char* ItemName(qape_decoder* decoder, const TagProperty& p) {
    if (qape_tag_find(decoder, p.item) >= 0)
        return p.item;
    if (p.other != nullptr && qape_tag_find(decoder, p.other) >= 0)
        return p.other;
    return nullptr;
}

// What System.Audio.Format says of every file.
const wchar_t kFormatName[] = L"APE";

// Value `value` of the text item `name` (-1: all its values joined) in UTF-16; false when the
// tag has no such text. The library gives it as UTF-8, by the tag's own text rules.
bool TagText(qape_decoder* decoder, const char* name, std::int32_t value, std::wstring* text) {
    std::size_t length = 0;
    if (qape_tag_text(decoder, name, value, nullptr, 0, &length) != QAPE_OK || length == 0)
        return false;
    std::string utf8(length + 1, '\0');
    if (qape_tag_text(decoder, name, value, &utf8[0], utf8.size(), nullptr) != QAPE_OK)
        return false;
    *text = WideFromUtf8(utf8.data(), length);
    return !text->empty();
}

// A copy of `text` from the task allocator; memory running out ends the reading.
LPWSTR TaskString(const std::wstring& text) {
    LPWSTR copy = TaskStringCopy(text);
    if (copy == nullptr)
        throw std::bad_alloc();
    return copy;
}

// The number of the leading digits of `text` (after spaces); 0 when there are none or too
// many.
ULONG LeadingNumber(const std::wstring& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == L' ') ++i;
    ULONG number = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        if (number > 99999999UL)
            return 0;
        number = number * 10 + static_cast<ULONG>(text[i] - L'0');
    }
    return number;
}

// The first run of exactly four digits in `text`, as a number; 0 when there is none.
ULONG FirstYear(const std::wstring& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] < L'0' || text[i] > L'9') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && text[end] >= L'0' && text[end] <= L'9') ++end;
        if (end - i == 4)
            return LeadingNumber(text.substr(i, 4));
        i = end;
    }
    return 0;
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
    for (Entry& entry : m_entries) PropVariantClear(&entry.value);
    m_entries.clear();
}

bool PropertyValues::KeyAt(DWORD index, PROPERTYKEY* key) const {
    if (index >= m_entries.size())
        return false;
    *key = m_entries[index].key;
    return true;
}

HRESULT PropertyValues::CopyValue(REFPROPERTYKEY key, PROPVARIANT* value) const {
    PropVariantInit(value);
    for (const Entry& entry : m_entries) {
        if (IsEqualPropertyKey(entry.key, key))
            return PropVariantCopy(value, &entry.value);
    }
    return S_OK;
}

void PropertyValues::Add(const PROPERTYKEY& key, PROPVARIANT* value) {
    try {
        m_entries.push_back(Entry{key, *value});
    } catch (...) {
        PropVariantClear(value);
        throw;
    }
}

void PropertyValues::ReadTag(qape_decoder* decoder) {
    for (const TagProperty& p : kTagProperties) {
        const char* item = ItemName(decoder, p);
        if (item == nullptr)
            continue;
        PROPVARIANT value;
        PropVariantInit(&value);
        std::wstring text;
        if (p.form == Form::List) {
            const std::int32_t count = qape_tag_value_count(decoder, item);
            if (count <= 0)
                continue;
            const auto bytes = static_cast<std::size_t>(count) * sizeof(LPWSTR);
            auto* elements = static_cast<LPWSTR*>(CoTaskMemAlloc(bytes));
            if (elements == nullptr)
                throw std::bad_alloc();
            std::memset(elements, 0, bytes);
            value.vt = VT_VECTOR | VT_LPWSTR;
            value.calpwstr.pElems = elements;
            try {
                for (std::int32_t i = 0; i < count; ++i) {
                    if (TagText(decoder, item, i, &text))
                        elements[value.calpwstr.cElems++] = TaskString(text);
                }
            } catch (...) {
                PropVariantClear(&value);
                throw;
            }
            if (value.calpwstr.cElems == 0) {
                PropVariantClear(&value);
                continue;
            }
        } else {
            if (!TagText(decoder, item, -1, &text))
                continue;
            if (p.form == Form::Text) {
                value.vt = VT_LPWSTR;
                value.pwszVal = TaskString(text);
            } else {
                const ULONG number = p.form == Form::Number ? LeadingNumber(text) : FirstYear(text);
                if (number == 0)
                    continue;
                value.vt = VT_UI4;
                value.ulVal = number;
            }
        }
        Add(*p.key, &value);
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
