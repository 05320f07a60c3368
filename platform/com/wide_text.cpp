// The conversions are the system's own (MultiByteToWideChar, WideCharToMultiByte), which
// replace what is not well-formed; lengths beyond what they take are cut at INT_MAX units,
// far past any text of a tag or a path.
#include "platform/com/wide_text.h"

#include <climits>
#include <cstring>

std::wstring WideFromUtf8(const char* text, std::size_t bytes) {
    std::wstring wide;
    const int count = bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
    if (count == 0)
        return wide;
    const int units = MultiByteToWideChar(CP_UTF8, 0, text, count, nullptr, 0);
    if (units <= 0)
        return wide;
    wide.resize(static_cast<std::size_t>(units));
    MultiByteToWideChar(CP_UTF8, 0, text, count, &wide[0], units);
    return wide;
}

std::string Utf8FromWide(const wchar_t* text) {
    std::string utf8;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1)
        return utf8;
    utf8.resize(static_cast<std::size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], bytes, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(bytes - 1));  // without the terminating zero
    return utf8;
}

LPWSTR TaskStringCopy(const wchar_t* text, std::size_t length) {
    const std::size_t bytes = (length + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, text, length * sizeof(wchar_t));
    copy[length] = L'\0';
    return copy;
}
