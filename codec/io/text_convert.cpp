// The text converters. Utf8ToUtf16 mirrors Utf16ToUtf8 unit for unit and never recognises
// four-byte sequences, so its output holds no surrogate pairs; DecodeUtf8 is the strict
// decoder for text from outside, which replaces what is not UTF-8, and EncodeUtf8 its
// counterpart, which joins surrogate pairs.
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

// Length of the sequence that starts with lead byte `b`.
std::size_t SequenceLength(unsigned char b) {
    if (b < 0x80)
        return 1;
    if (b >= 0xE0)
        return 3;
    return 2;
}

// Bytes of the sequence at `p` that exist before the terminating zero (at most `length`).
std::size_t AvailableBytes(const unsigned char* p, std::size_t length) {
    std::size_t n = 1;
    while (n < length && p[n] != 0) ++n;
    return n;
}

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

std::unique_ptr<char[]> EmptyText() {
    std::unique_ptr<char[]> out(new char[1]);
    out[0] = '\0';
    return out;
}

}  // namespace

std::unique_ptr<char16_t[]> Utf8ToUtf16(const char* text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
    std::size_t units = 0;
    for (const unsigned char* p = bytes; *p != 0;) {
        const std::size_t length = SequenceLength(*p);
        if (AvailableBytes(p, length) < length)
            break;
        p += length;
        ++units;
    }
    std::unique_ptr<char16_t[]> out(new char16_t[units + 1]);
    const unsigned char* p = bytes;
    for (std::size_t i = 0; i < units; ++i) {
        const std::size_t length = SequenceLength(*p);
        std::uint32_t unit = p[0];
        if (length == 2) {
            unit = ((p[0] & 0x3Fu) << 6) | (p[1] & 0x3Fu);
        } else if (length == 3) {
            unit = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        }
        out[i] = static_cast<char16_t>(unit);
        p += length;
    }
    out[units] = 0;
    return out;
}

std::unique_ptr<char[]> Utf16ToUtf8(const char16_t* text) {
    if (text == nullptr)
        return EmptyText();
    std::string bytes;
    for (const char16_t* p = text; *p != 0; ++p) AppendCharacter(bytes, *p);
    std::unique_ptr<char[]> out(new char[bytes.size() + 1]);
    std::copy(bytes.begin(), bytes.end(), out.get());
    out[bytes.size()] = '\0';
    return out;
}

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

std::unique_ptr<char[]> AnsiToUtf8(const char* text) {
    if (text == nullptr)
        return EmptyText();
    std::size_t length = 0;
    while (text[length] != '\0') ++length;
    return Utf16ToUtf8(AnsiToUtf16(text, length).c_str());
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

}  // namespace

std::u16string DecodeUtf8(const char* bytes, std::size_t length, std::size_t maxUnits) {
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t at = 0;
    while (at < length) {
        const Decoded d = DecodeOne(p + at, length - at);
        const std::size_t units = d.length != 0 && d.codePoint >= 0x10000 ? 2 : 1;
        if (out.size() + units > maxUnits)
            break;
        if (d.length == 0) {
            out.push_back(kReplacement);
            at += d.bad;
        } else if (units == 2) {
            const std::uint32_t v = d.codePoint - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
            at += d.length;
        } else {
            out.push_back(static_cast<char16_t>(d.codePoint));
            at += d.length;
        }
    }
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

}  // namespace ape
