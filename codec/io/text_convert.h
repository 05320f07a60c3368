// Text conversion between UTF-8, UTF-16 and the system's ANSI code page, for link files, tags
// and the system's names. One decoder reads UTF-8 (strictly: what is not UTF-8 is replaced,
// never passed through) and gives UTF-16 or cleaned UTF-8; one encoder writes UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ape {

// `length` bytes of UTF-8 to UTF-16: one to four-byte sequences as UTF-8 defines them,
// four-byte ones becoming surrogate pairs. Whatever is not UTF-8 (a stray continuation byte, a
// sequence cut short, an overlong form, a surrogate, a value above U+10FFFF) becomes one
// U+FFFD per maximal bad part. Zero bytes are text like any other. Decoding stops before the
// output would pass `maxUnits` units, so a pair is never split.
std::u16string DecodeUtf8(const char* bytes, std::size_t length, std::size_t maxUnits = SIZE_MAX);

// The same reading of `length` bytes, given back as UTF-8: the well-formed sequences as they
// are, each bad part as the three bytes of U+FFFD. It stops where the UTF-16 form would pass
// `maxUnits` units and adds the units of what it gave to `*units`.
std::string CleanUtf8(const char* bytes, std::size_t length, std::size_t maxUnits,
                      std::size_t* units);

// Whether the `length` bytes are UTF-8 throughout, by the same reading: nothing in them would
// be replaced.
bool IsUtf8(const char* bytes, std::size_t length);

// `length` 16-bit units to UTF-8 for the system and the library's callers: a surrogate pair
// becomes the four bytes of its character; a lone half is encoded by itself as three bytes
// (so that a name the system holds round-trips), or with `replaceLoneHalves` becomes U+FFFD.
std::string EncodeUtf8(const char16_t* text, std::size_t length, bool replaceLoneHalves);
// A zero-terminated text (null gives ""), lone halves kept.
std::string EncodeUtf8(const char16_t* text);

// `length` bytes in the ANSI code page to 16-bit units (zero bytes included, as any other).
// On Windows that is the system's code page; elsewhere it is Windows-1252.
std::u16string AnsiToUtf16(const char* bytes, std::size_t length);
// A zero-terminated text in the ANSI code page to UTF-8 (null gives "").
std::string AnsiToUtf8(const char* text);

}  // namespace ape
