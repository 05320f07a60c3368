// Tag fields as display text: the list values of an item are decoded one by one (UTF-8 or
// the ANSI code page, by the tag's kind) and joined, without ever decoding more of a long
// value than the cap lets through.
#include "codec/container/tag_text.h"

#include <cstdint>
#include <cstring>

#include "codec/container/tag_reader.h"
#include "codec/io/text_convert.h"

namespace ape {

namespace {

constexpr char16_t kListSeparator[] = u"; ";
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

bool TagFieldText(TagReader& reader, const char16_t* name, std::u16string* text,
                  std::int32_t value) {
    text->clear();
    const TagField* field = TextField(reader, name);
    if (field == nullptr)
        return false;
    // ID3v1 fields were stored as UTF-8 when the tag was read; APE tags say by their version.
    const bool utf8 = reader.HasId3Tag() || reader.ApeTagVersion() >= 2000;

    std::int32_t index = 0;
    ForEachValue(*field, [&](const char* p, std::size_t bytes) {
        if (value >= 0 && index++ != value)
            return true;
        if (!text->empty()) {
            if (text->size() + kSeparatorUnits >= kMaxTagTextUnits)
                return false;
            text->append(kListSeparator);
        }
        const std::size_t room = kMaxTagTextUnits - text->size();
        if (utf8) {
            text->append(DecodeUtf8(p, bytes, room));
        } else {
            // An ANSI character takes one or two bytes: twice `room` bytes give at least
            // `room` units, and what passes the cap is cut below.
            text->append(AnsiToUtf16(p, bytes < 2 * room ? bytes : 2 * room));
        }
        return value < 0 && text->size() < kMaxTagTextUnits;
    });
    if (text->size() > kMaxTagTextUnits)
        text->resize(kMaxTagTextUnits);
    if (text->size() == kMaxTagTextUnits && IsHighSurrogate(text->back()))
        text->pop_back();
    return !text->empty();
}

}  // namespace ape
