// The text converters: UTF-8 and UTF-16 both ways, sequences cut by the terminator, the strict
// decoder of outside text and its replacements, and the Windows-1252 code page that stands for
// the ANSI code page here.
#include "codec/io/text_convert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string ToUtf16(const char* text) {
    return std::u16string(ape::Utf8ToUtf16(text).get());
}
std::string ToUtf8(const char16_t* text) {
    return std::string(ape::Utf16ToUtf8(text).get());
}
std::string AnsiToUtf8(const char* text) {
    return std::string(ape::AnsiToUtf8(text).get());
}

TEST(TextConvert, Utf8ToUtf16AndBack) {
    struct Case {
        const char* utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"Title", u"Title"},
        {"\x41\xC3\xA9\xE2\x82\xAC", u"\u0041\u00E9\u20AC"},
        {"\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF", u"\u07FF\u0800\uFFFF"},
        // Surrogate halves travel one by one as three-byte sequences.
        {"\xED\xA0\xBD\xED\xBE\xB5", std::u16string{0xD83D, 0xDFB5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(ToUtf8(c.utf16.c_str()), c.utf8);
    }
}

TEST(TextConvert, Utf8ToUtf16ClassifiesByLeadByteOnly) {
    struct Case {
        const char* what;
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"a four-byte lead counts as a three-byte one", "\xF0\x9F\x8E\xB5",
         u"\u07CE"},  // then 0xB5 leads a pair that the end cuts
        {"continuation bytes are not checked", "\xC3\x41", u"\u00C1"},
        {"a stray continuation byte leads a pair", "\x80\x80", u"\u0000"},
        {"a pair cut by the end", "A\xC3", u"A"},
        {"a triple cut after one byte", "AB\xE2\x82", u"AB"},
        {"a triple cut at once", "\xE2", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The converter must stop at the terminator; the guard bytes behind it are not read
        // (the sanitizer build sees an overrun of the exact-size copy).
        std::unique_ptr<char[]> exact(new char[c.utf8.size() + 1]);
        std::copy(c.utf8.begin(), c.utf8.end(), exact.get());
        exact[c.utf8.size()] = '\0';
        const std::unique_ptr<char16_t[]> out = ape::Utf8ToUtf16(exact.get());
        std::u16string got(out.get());
        if (c.utf16 == std::u16string(1, u'\0')) {
            EXPECT_EQ(out[0], 0);  // 0x80 0x80 gives the unit 0, which ends the text
        } else {
            EXPECT_EQ(got, c.utf16);
        }
    }
}

TEST(TextConvert, DecodeUtf8ReplacesWhatIsNotUtf8) {
    struct Case {
        const char* what;
        std::string utf8;
        std::u16string utf16;
    };
    const char16_t r = 0xFFFD;
    const Case cases[] = {
        {"one to three bytes", "A\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF", u"A\u00E9\u20AC\uFFFF"},
        {"four bytes become a surrogate pair",
         "\xF0\x9F\x8E\xB5\xF4\x8F\xBF\xBF",
         {0xD83C, 0xDFB5, 0xDBFF, 0xDFFF}},
        {"zero bytes are text like any other", std::string("a\0b", 3), {u'a', 0, u'b'}},
        {"a stray continuation byte",
         "a\x80"
         "b",
         {u'a', r, u'b'}},
        {"leads that never start a sequence", "\xC0\xC1\xF5\xFF", {r, r, r, r}},
        {"an overlong form", "\xC0\xAF\xE0\x80\xAF", {r, r, r, r, r}},
        {"a surrogate", "\xED\xA0\x80", {r, r, r}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {r, r, r, r}},
        {"a sequence cut by the end", "ab\xE2\x82", {u'a', u'b', r}},
        {"a sequence cut by another character",
         "\xE2\x82"
         "A\xF0\x9F\x8E"
         "B",
         {r, u'A', r, u'B'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ape::DecodeUtf8(c.utf8.data(), c.utf8.size(), 100), c.utf16);
    }
}

TEST(TextConvert, DecodeUtf8StopsBeforeTheLimitAndNeverSplitsAPair) {
    const std::string text =
        "ab\xF0\x9F\x8E\xB5"
        "c";
    EXPECT_EQ(ape::DecodeUtf8(text.data(), text.size(), 5),
              (std::u16string{u'a', u'b', 0xD83C, 0xDFB5, u'c'}));
    EXPECT_EQ(ape::DecodeUtf8(text.data(), text.size(), 4),
              (std::u16string{u'a', u'b', 0xD83C, 0xDFB5}));
    EXPECT_EQ(ape::DecodeUtf8(text.data(), text.size(), 3), u"ab");
    EXPECT_EQ(ape::DecodeUtf8(text.data(), text.size(), 0), u"");
}

// A pair joins into one character; a lone half is kept as three bytes of its own, or becomes
// U+FFFD when asked; a high half at the end or before anything but a low half is lone.
TEST(TextConvert, EncodeUtf8JoinsPairsAndKeepsOrReplacesLoneHalves) {
    struct Case {
        const char* what;
        std::u16string utf16;
        std::string kept, replaced;
    };
    const Case cases[] = {
        {"ASCII, two and three bytes", u"a\u00E9\u20AC", "a\xC3\xA9\xE2\x82\xAC",
         "a\xC3\xA9\xE2\x82\xAC"},
        {"a pair", std::u16string{0xD83C, 0xDFB5}, "\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},
        {"a high half at the end", std::u16string{u'x', 0xD83C}, "x\xED\xA0\xBC", "x\xEF\xBF\xBD"},
        {"a low half first", std::u16string{0xDFB5, u'y'}, "\xED\xBE\xB5y", "\xEF\xBF\xBDy"},
        {"two high halves", std::u16string{0xD83C, 0xD83C, 0xDFB5}, "\xED\xA0\xBC\xF0\x9F\x8E\xB5",
         "\xEF\xBF\xBD\xF0\x9F\x8E\xB5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ape::EncodeUtf8(c.utf16.data(), c.utf16.size(), false), c.kept);
        EXPECT_EQ(ape::EncodeUtf8(c.utf16.data(), c.utf16.size(), true), c.replaced);
    }
}

TEST(TextConvert, NullTextsGiveEmptyStrings) {
    EXPECT_EQ(ToUtf16(nullptr), u"");
    EXPECT_EQ(ToUtf8(nullptr), "");
    EXPECT_EQ(AnsiToUtf8(nullptr), "");
}

TEST(TextConvert, AnsiIsWindows1252) {
    struct Case {
        const char* ansi;
        const char* utf8;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\x80", "\xE2\x82\xAC"},          // euro sign
        {"\x8A\x9F", "\xC5\xA0\xC5\xB8"},  // S caron, Y diaeresis
        {"\x93x\x94", "\xE2\x80\x9Cx\xE2\x80\x9D"},
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // unassigned
        {"\xA0\xE9\xFF", "\xC2\xA0\xC3\xA9\xC3\xBF"},
    };
    for (const Case& c : cases) EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8) << c.ansi;
    // Counted bytes, a zero byte among them.
    EXPECT_EQ(ape::AnsiToUtf16("\x80\0\xE9", 3), (std::u16string{0x20AC, 0, 0xE9}));
}

}  // namespace
