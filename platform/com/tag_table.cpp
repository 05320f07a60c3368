// The tag table and its rules: the item names with their fallbacks, the property of each
// platform, and the texts, lists and numbers made from an item's text. The texts come from the
// library by the tag's own text rules (UTF-8, or the ANSI code page of old tags; a list joined
// by "; "; binary items never; the length capped).
#include "platform/com/tag_table.h"

#include <propkey.h>

#include <cwchar>

#include "platform/com/wide_text.h"

namespace {

// Value `value` of the text item `name` (-1: all its values joined) in UTF-16; false when the
// tag has no such text.
bool ItemText(qape_decoder* decoder, const char* name, std::int32_t value, std::wstring* text) {
    text->clear();
    std::size_t length = 0;
    if (qape_tag_text(decoder, name, value, nullptr, 0, &length) != QAPE_OK || length == 0)
        return false;
    std::string utf8(length + 1, '\0');
    if (qape_tag_text(decoder, name, value, &utf8[0], utf8.size(), nullptr) != QAPE_OK)
        return false;
    utf8.resize(length);
    *text = WideFromUtf8(utf8);
    return !text->empty();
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

const std::vector<TagMapping>& TagMappings() {
    // The names are those of APE tags; an ID3v1 tag gives Title, Artist, Album, Year, Comment,
    // Track and Genre under the same names. Album Artist and Disc go by other names in other
    // taggers' tags. System.Music.AlbumArtist holds one string, so its lists are joined.
    static const std::vector<TagMapping> mappings = {
        {"Title", nullptr, TagForm::Text, L"Title", L"Title", &PKEY_Title},
        {"Artist", nullptr, TagForm::List, L"AuthorName", L"Author", &PKEY_Music_Artist},
        {"Album", nullptr, TagForm::Text, nullptr, L"WM/AlbumTitle", &PKEY_Music_AlbumTitle},
        {"Album Artist", "ALBUMARTIST", TagForm::Text, nullptr, L"WM/AlbumArtist",
         &PKEY_Music_AlbumArtist},
        {"Year", nullptr, TagForm::Year, nullptr, L"WM/Year", &PKEY_Media_Year},
        {"Track", nullptr, TagForm::Number, nullptr, L"WM/TrackNumber", &PKEY_Music_TrackNumber},
        {"Genre", nullptr, TagForm::List, nullptr, L"WM/Genre", &PKEY_Music_Genre},
        {"Composer", nullptr, TagForm::List, nullptr, nullptr, &PKEY_Music_Composer},
        {"Copyright", nullptr, TagForm::Text, L"Copyright", L"Copyright", &PKEY_Copyright},
        {"Comment", nullptr, TagForm::Text, L"Description", L"Description", &PKEY_Comment},
        {"Disc", "DISCNUMBER", TagForm::Text, nullptr, nullptr, &PKEY_Music_PartOfSet},
        {"File", nullptr, TagForm::Text, L"BaseURL", nullptr, nullptr},
        {"Related", nullptr, TagForm::Text, L"MoreInfoURL", nullptr, nullptr},
        {"Abstract", nullptr, TagForm::Text, L"MoreInfoText", nullptr, nullptr},
    };
    return mappings;
}

const TagMapping* TagMappingOfContent(const wchar_t* property) {
    if (property == nullptr)
        return nullptr;
    for (const TagMapping& mapping : TagMappings())
        if (mapping.mediaContent != nullptr && _wcsicmp(mapping.mediaContent, property) == 0)
            return &mapping;
    return nullptr;
}

const char* TagItemName(qape_decoder* decoder, const TagMapping& mapping) {
    if (qape_tag_value_count(decoder, mapping.item) > 0)
        return mapping.item;
    if (mapping.fallback != nullptr && qape_tag_value_count(decoder, mapping.fallback) > 0)
        return mapping.fallback;
    return nullptr;
}

ULONG TagMappingNumber(qape_decoder* decoder, const TagMapping& mapping) {
    const char* name = TagItemName(decoder, mapping);
    std::wstring text;
    if (name == nullptr || !ItemText(decoder, name, -1, &text))
        return 0;
    if (mapping.form == TagForm::Number)
        return LeadingNumber(text);
    if (mapping.form == TagForm::Year)
        return FirstYear(text);
    return 0;
}

bool TagMappingText(qape_decoder* decoder, const TagMapping& mapping, std::wstring* text) {
    text->clear();
    if (mapping.form == TagForm::Number || mapping.form == TagForm::Year) {
        const ULONG number = TagMappingNumber(decoder, mapping);
        if (number > 0)
            *text = std::to_wstring(number);
        return number > 0;
    }
    const char* name = TagItemName(decoder, mapping);
    return name != nullptr && ItemText(decoder, name, -1, text);
}

std::vector<std::wstring> TagMappingValues(qape_decoder* decoder, const TagMapping& mapping) {
    std::vector<std::wstring> values;
    const char* name = TagItemName(decoder, mapping);
    if (name == nullptr)
        return values;
    const std::int32_t count = qape_tag_value_count(decoder, name);
    std::wstring text;
    for (std::int32_t i = 0; i < count; ++i)
        if (ItemText(decoder, name, i, &text))
            values.push_back(text);
    return values;
}
