// Tag fields as display text: the list values of an item are decoded one by one (UTF-8 or
// the ANSI code page, by the tag's kind) into UTF-8 and joined, without ever decoding more of
// a long value than the cap lets through.
#include "codec/container/tag_text.h"

#include <cstdint>
#include <cstring>

#include "codec/container/tag_reader.h"
#include "codec/io/text_convert.h"

namespace ape {

namespace {

constexpr char kListSeparator[] = "; ";
constexpr std::size_t kSeparatorUnits = 2;

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// The text field `name`, or null when there is none or it is not text.
const TagField* TextField(TagReader& reader, const char16_t* name) {
    const TagField* field = reader.Field(reader.IndexOfField(name));
    if (field == nullptr || !field->IsText() || field->valueLength <= 0)
        return nullptr;
    return field;
}

// How the bytes of a tag's text values are read. ID3v1 fields were stored as UTF-8 when the
// tag was read. An APE tag's version says UTF-8 from 2000 on; but some taggers wrote the ANSI
// code page into such tags as well, so a value that is not UTF-8 is read in that code page.
// Tags before 2000 are in the ANSI code page, and the ones that were made from an ID3v1 tag
// kept its padding spaces, which go.
enum class Encoding { Utf8, Ansi, Utf8OrAnsi };

struct TextRules {
    Encoding encoding;
    bool trimPadding;

    bool IsUtf8(const char* p, std::size_t bytes) const {
        return encoding == Encoding::Utf8 ||
               (encoding == Encoding::Utf8OrAnsi && ape::IsUtf8(p, bytes));
    }
};

TextRules RulesOf(TagReader& reader) {
    if (!reader.HasApeTag())
        return {Encoding::Utf8, false};
    if (reader.ApeTagVersion() < 2000)
        return {Encoding::Ansi, true};
    return {Encoding::Utf8OrAnsi, false};
}

// Calls `each(bytes, length)` for every value of the list in `field` (empty ones included
// when `withEmpty`), in order, until it returns false.
template <typename Each>
void ForEachValue(const TagField& field, const TextRules& rules, bool withEmpty, Each each) {
    const char* p = reinterpret_cast<const char*>(field.value.get());
    const char* const end = p + field.valueLength;
    for (;;) {
        const auto* zero =
            static_cast<const char*>(std::memchr(p, 0, static_cast<std::size_t>(end - p)));
        const char* valueEnd = zero != nullptr ? zero : end;
        const char* textEnd = valueEnd;
        if (rules.trimPadding)
            while (textEnd > p && textEnd[-1] == ' ') --textEnd;
        const auto bytes = static_cast<std::size_t>(textEnd - p);
        if ((bytes > 0 || withEmpty) && !each(p, bytes))
            return;
        if (zero == nullptr)
            return;
        p = valueEnd + 1;
        if (p == end && !withEmpty)
            return;
    }
}

}  // namespace

std::int32_t TagValueCount(TagReader& reader, const char16_t* name) {
    const TagField* field = TextField(reader, name);
    std::int32_t count = 0;
    if (field != nullptr)
        ForEachValue(*field, RulesOf(reader), false,
                     [&count](const char*, std::size_t) { return ++count > 0; });
    return count;
}

std::string TagValueUtf8(TagReader& reader, const TagField& field) {
    const TextRules rules = RulesOf(reader);
    std::string text;
    bool first = true;
    ForEachValue(field, rules, true, [&](const char* p, std::size_t bytes) {
        if (!first)
            text.push_back('\0');
        first = false;
        if (rules.IsUtf8(p, bytes)) {
            text.append(p, bytes);
        } else {
            const std::u16string wide = AnsiToUtf16(p, bytes);
            text += EncodeUtf8(wide.data(), wide.size(), true);
        }
        return true;
    });
    return text;
}

bool TagFieldText(TagReader& reader, const char16_t* name, std::string* text, std::int32_t value) {
    text->clear();
    const TagField* field = TextField(reader, name);
    if (field == nullptr)
        return false;
    const TextRules rules = RulesOf(reader);

    // The cap counts UTF-16 units, as a display that takes the text would.
    std::size_t units = 0;
    std::int32_t index = 0;
    ForEachValue(*field, rules, false, [&](const char* p, std::size_t bytes) {
        if (value >= 0 && index++ != value)
            return true;
        if (units > 0) {
            if (units + kSeparatorUnits >= kMaxTagTextUnits)
                return false;
            text->append(kListSeparator);
            units += kSeparatorUnits;
        }
        const std::size_t room = kMaxTagTextUnits - units;
        if (rules.IsUtf8(p, bytes)) {
            text->append(CleanUtf8(p, bytes, room, &units));
        } else {
            // An ANSI character takes one or two bytes: twice `room` bytes give at least
            // `room` units, and what passes the cap is cut here.
            std::u16string wide = AnsiToUtf16(p, bytes < 2 * room ? bytes : 2 * room);
            if (wide.size() > room)
                wide.resize(room);
            if (units + wide.size() == kMaxTagTextUnits && !wide.empty() &&
                IsHighSurrogate(wide.back()))
                wide.pop_back();
            text->append(EncodeUtf8(wide.data(), wide.size(), true));
            units += wide.size();
        }
        return value < 0 && units < kMaxTagTextUnits;
    });
    return !text->empty();
}

}  // namespace ape
