// Text at the COM boundary: UTF-16 from and to the UTF-8 of the library, and copies in the
// COM task allocator for callers that free what they are given with CoTaskMemFree.
#pragma once

#include <cstddef>
#include <string>

#include "platform/com/com_common.h"

// The UTF-16 of `bytes` bytes of UTF-8 at `text`; a sequence that is not UTF-8 becomes
// U+FFFD. Empty for empty text.
std::wstring WideFromUtf8(const char* text, std::size_t bytes);
inline std::wstring WideFromUtf8(const std::string& text) {
    return WideFromUtf8(text.data(), text.size());
}

// The UTF-8 of `text` (up to its terminating zero); an unpaired surrogate becomes U+FFFD.
std::string Utf8FromWide(const wchar_t* text);

// A copy of `text` with its terminating zero from the task allocator, or null when memory ran
// out (the caller answers E_OUTOFMEMORY, handing nothing out).
LPWSTR TaskStringCopy(const wchar_t* text, std::size_t length);
inline LPWSTR TaskStringCopy(const std::wstring& text) {
    return TaskStringCopy(text.c_str(), text.size());
}
