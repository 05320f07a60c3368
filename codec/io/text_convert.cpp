// The text converters: one strict UTF-8 decoder (DecodeOne, walked by ForEachCharacter) behind
// both of its outputs, the UTF-8 encoder that joins surrogate pairs, and the ANSI code page.
#include "codec/io/text_convert.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#endif

namespace ape {

namespace {

// The UTF-8 bytes of one character (up to U+10FFFF; a surrogate half is encoded as any other
// value below U+10000).
void AppendCharacter(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::string EncodeUtf8(const char16_t* text, std::size_t length, bool replaceLoneHalves) {
    std::string out;
    out.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        std::uint32_t c = text[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        if (high && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(text[++i]) - 0xDC00);
        else if (replaceLoneHalves && c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        AppendCharacter(out, c);
    }
    return out;
}

std::string EncodeUtf8(const char16_t* text) {
    if (text == nullptr)
        return std::string();
    return EncodeUtf8(text, std::char_traits<char16_t>::length(text), false);
}

std::string AnsiToUtf8(const char* text) {
    if (text == nullptr)
        return std::string();
    const std::u16string wide = AnsiToUtf16(text, std::char_traits<char>::length(text));
    return EncodeUtf8(wide.data(), wide.size(), false);
}

#ifdef _WIN32

std::u16string AnsiToUtf16(const char* bytes, std::size_t length) {
    // The system converter counts in int; no text given here comes near that (tag items are
    // at most 16 MiB).
    const int count = static_cast<int>(std::min<std::size_t>(length, INT_MAX));
    if (count == 0)
        return std::u16string();
    const int units = MultiByteToWideChar(CP_ACP, 0, bytes, count, nullptr, 0);
    if (units <= 0)
        return std::u16string();
    std::u16string out(static_cast<std::size_t>(units), u'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes, count, reinterpret_cast<wchar_t*>(&out[0]), units);
    return out;
}

#else

namespace {

// Windows-1252 differs from Latin-1 only in 0x80 to 0x9F. The five bytes that the code page
// leaves unassigned map to the control characters of the same value, as Windows maps them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

}  // namespace

std::u16string AnsiToUtf16(const char* bytes, std::size_t length) {
    std::u16string out(length, u'\0');
    for (std::size_t i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[i] = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
    }
    return out;
}

#endif

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The code point of the well-formed sequence at `p` (at most `left` bytes) and its length,
// or a length of 0 and the number of bytes that form its maximal bad part.
struct Decoded {
    std::uint32_t codePoint;
    std::size_t length;
    std::size_t bad;
};

Decoded DecodeOne(const unsigned char* p, std::size_t left) {
    const unsigned char lead = p[0];
    if (lead < 0x80)
        return {lead, 1, 0};
    std::size_t length = 0;
    std::uint32_t value = 0;
    // The range of the second byte narrows for the leads that would allow overlong forms,
    // surrogates or values above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return {0, 0, 1};  // a continuation byte, or a lead that never starts a sequence
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= left || p[i] < low || p[i] > high)
            return {0, 0, i};
        value = (value << 6) | (p[i] & 0x3Fu);
        low = 0x80;
        high = 0xBF;
    }
    return {value, length, 0};
}

// Calls `each(codePoint)` for every character of the `length` bytes, U+FFFD for every maximal
// bad part, as long as the UTF-16 form stays within `maxUnits` units.
template <typename Each>
void ForEachCharacter(const char* bytes, std::size_t length, std::size_t maxUnits, Each each) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t units = 0;
    std::size_t at = 0;
    while (at < length) {
        const Decoded d = DecodeOne(p + at, length - at);
        const std::uint32_t c = d.length != 0 ? d.codePoint : kReplacement;
        const std::size_t width = c >= 0x10000 ? 2 : 1;
        if (units + width > maxUnits)
            break;
        each(c);
        units += width;
        at += d.length != 0 ? d.length : d.bad;
    }
}

}  // namespace

std::u16string DecodeUtf8(const char* bytes, std::size_t length, std::size_t maxUnits) {
    std::u16string out;
    ForEachCharacter(bytes, length, maxUnits, [&out](std::uint32_t c) {
        if (c >= 0x10000) {
            const std::uint32_t v = c - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    });
    return out;
}

bool IsUtf8(const char* bytes, std::size_t length) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    for (std::size_t at = 0; at < length;) {
        const Decoded d = DecodeOne(p + at, length - at);
        if (d.length == 0)
            return false;
        at += d.length;
    }
    return true;
}

std::string CleanUtf8(const char* bytes, std::size_t length, std::size_t maxUnits,
                      std::size_t* units) {
    std::string out;
    ForEachCharacter(bytes, length, maxUnits, [&out, units](std::uint32_t c) {
        AppendCharacter(out, c);
        *units += c >= 0x10000 ? 2 : 1;
    });
    return out;
}

}  // namespace ape
