// Text conversion between UTF-8, UTF-16 and the system's ANSI code page, for link files and
// tags and the system's names. The first three return a new zero-terminated string owned by
// the caller; the others take counted units or bytes and return a string.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace ape {

// UTF-8 bytes to 16-bit units. Lead bytes 0xE0 and above start three-byte sequences, 0x80 to
// 0xDF two-byte ones; continuation bytes are not checked. A sequence cut short by the
// terminating zero ends the text. A null text gives an empty string.
std::unique_ptr<char16_t[]> Utf8ToUtf16(const char* text);

// 16-bit units to UTF-8, each unit encoded on its own (surrogate halves as three bytes each).
// A null text gives an empty string.
std::unique_ptr<char[]> Utf16ToUtf8(const char16_t* text);

// `length` 16-bit units to UTF-8 for the system and the library's callers: a surrogate pair
// becomes the four bytes of its character; a lone half is encoded by itself as Utf16ToUtf8
// does (so that a name the system holds round-trips), or with `replaceLoneHalves` becomes
// U+FFFD.
std::string EncodeUtf8(const char16_t* text, std::size_t length, bool replaceLoneHalves);

// Text in the ANSI code page to UTF-8. On Windows that is the system's code page; elsewhere it
// is Windows-1252. A null text gives an empty string.
std::unique_ptr<char[]> AnsiToUtf8(const char* text);

// `length` bytes in the ANSI code page to 16-bit units (zero bytes included, as any other).
std::u16string AnsiToUtf16(const char* bytes, std::size_t length);

// `length` bytes of text from outside (a tag) to UTF-16, strictly: one to four-byte sequences
// as UTF-8 defines them, four-byte ones becoming surrogate pairs. Whatever is not UTF-8 (a
// stray continuation byte, a sequence cut short, an overlong form, a surrogate, a value above
// U+10FFFF) becomes one U+FFFD per maximal bad part, never bytes passed through. Decoding
// stops before the output would pass `maxUnits` units.
std::u16string DecodeUtf8(const char* bytes, std::size_t length, std::size_t maxUnits);

// Whether `length` bytes are UTF-8 by the rules that DecodeUtf8 holds them to (zero bytes
// included, as any other character).
bool IsUtf8(const char* bytes, std::size_t length);

}  // namespace ape
