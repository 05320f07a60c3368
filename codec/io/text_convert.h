// Text conversion between UTF-8, UTF-16 and the system's ANSI code page, for link files and
// tags. Each converter returns a new zero-terminated string owned by the caller.
#pragma once

#include <memory>

namespace ape {

// UTF-8 bytes to 16-bit units. Lead bytes 0xE0 and above start three-byte sequences, 0x80 to
// 0xDF two-byte ones; continuation bytes are not checked. A sequence cut short by the
// terminating zero ends the text. A null text gives an empty string.
std::unique_ptr<char16_t[]> Utf8ToUtf16(const char* text);

// 16-bit units to UTF-8, each unit encoded on its own (surrogate halves as three bytes each).
// A null text gives an empty string.
std::unique_ptr<char[]> Utf16ToUtf8(const char16_t* text);

// Text in the ANSI code page to UTF-8. On Windows that is the system's code page; elsewhere it
// is Windows-1252. A null text gives an empty string.
std::unique_ptr<char[]> AnsiToUtf8(const char* text);

}  // namespace ape
