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

// Calls `each(bytes, length)` for every non-empty value of the list in `field`, in order,
// until it returns false.
template <typename Each>
void ForEachValue(const TagField& field, Each each) {
    const char* p = reinterpret_cast<const char*>(field.value.get());
    const char* const end = p + field.valueLength;
    while (p < end) {
        const auto* zero =
            static_cast<const char*>(std::memchr(p, 0, static_cast<std::size_t>(end - p)));
        const char* valueEnd = zero != nullptr ? zero : end;
        const auto bytes = static_cast<std::size_t>(valueEnd - p);
        if (bytes > 0 && !each(p, bytes))
            return;
        p = valueEnd + 1;
    }
}

}  // namespace

std::int32_t TagValueCount(TagReader& reader, const char16_t* name) {
    const TagField* field = TextField(reader, name);
    std::int32_t count = 0;
    if (field != nullptr)
        ForEachValue(*field, [&count](const char*, std::size_t) { return ++count > 0; });
    return count;
}

bool TagFieldText(TagReader& reader, const char16_t* name, std::string* text, std::int32_t value) {
    text->clear();
    const TagField* field = TextField(reader, name);
    if (field == nullptr)
        return false;
    // ID3v1 fields were stored as UTF-8 when the tag was read; APE tags say by their version.
    const bool utf8 = reader.HasId3Tag() || reader.ApeTagVersion() >= 2000;

    // The cap counts UTF-16 units, as a display that takes the text would.
    std::size_t units = 0;
    std::int32_t index = 0;
    ForEachValue(*field, [&](const char* p, std::size_t bytes) {
        if (value >= 0 && index++ != value)
            return true;
        if (units > 0) {
            if (units + kSeparatorUnits >= kMaxTagTextUnits)
                return false;
            text->append(kListSeparator);
            units += kSeparatorUnits;
        }
        const std::size_t room = kMaxTagTextUnits - units;
        if (utf8) {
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
