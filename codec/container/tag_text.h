// A tag field's value as text to show a user (a player's title bar, a media-content query):
// decoded by the tag's own text rules, binary items refused, bad bytes replaced, the length
// capped. Finding and parsing the tag is the tag reader's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ape {

class TagReader;
struct TagField;

// The most UTF-16 units of text a field gives; the rest of a longer value is dropped. Far
// more than any title, artist or comment needs, and small enough for any display.
constexpr std::size_t kMaxTagTextUnits = 1024;

// The text of the first field named `name` (letters A to Z compared without case) in
// `*text` as UTF-8, and true; false, with `*text` empty, when there is no such field, when its
// value is not text (an item whose type bits mark binary data or a locator, such as cover art) or
// when nothing but zero bytes remains of it. Every field made from an ID3v1 tag is UTF-8, and so
// are the values of APE tags from version 2000, except one that is not valid UTF-8: taggers that
// wrote the ANSI code page there are read in it. Values of older APE tags are in the ANSI code
// page, without the spaces that pad them at their ends. The zero bytes that separate the values of
// a list ("A\0B") become "; ", and empty values are skipped. At most kMaxTagTextUnits units are
// given (counted as UTF-16 would take them), never half a character. With `value` 0 or more, only
// that value of the list (counted without the empty ones) is given.
bool TagFieldText(TagReader& reader, const char16_t* name, std::string* text,
                  std::int32_t value = -1);

// The number of non-empty values of the text field `name`; 0 when there is no such text field.
std::int32_t TagValueCount(TagReader& reader, const char16_t* name);

// The whole value of the text field `field` in UTF-8 by the same rules, as a program that
// shows everything gives it: every value of a list with the zero bytes between them kept,
// empty ones too, and nothing capped or replaced.
std::string TagValueUtf8(TagReader& reader, const TagField& field);

}  // namespace ape
