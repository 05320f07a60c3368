// The text converters: UTF-8 and UTF-16 both ways, the strict decoder's replacements in both
// of its outputs and its limit, and the Windows-1252 code page that stands for the ANSI code
// page here.
#include "codec/io/text_convert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Utf8(const std::u16string& utf16) {
    return ape::EncodeUtf8(utf16.data(), utf16.size(), false);
}

// The strict decoder's two outputs of `utf8`, held to `maxUnits` units: UTF-16, and UTF-8
// with the same replacements, which must count the same units.
std::u16string Decode(const std::string& utf8, std::size_t maxUnits = 100) {
    const std::u16string utf16 = ape::DecodeUtf8(utf8.data(), utf8.size(), maxUnits);
    std::size_t units = 7;
    EXPECT_EQ(ape::CleanUtf8(utf8.data(), utf8.size(), maxUnits, &units), Utf8(utf16));
    EXPECT_EQ(units, 7 + utf16.size());
    // Text is UTF-8 when nothing of it is replaced (no case holds U+FFFD itself).
    if (maxUnits >= utf8.size()) {
        EXPECT_EQ(ape::IsUtf8(utf8.data(), utf8.size()),
                  utf16.find(char16_t{0xFFFD}) == std::u16string::npos);
    }
    return utf16;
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
        // A character beyond the 16-bit range (a link file's image "img-\U0001F600.ape").
        {"img-\xF0\x9F\x98\x80.ape", u"img-\U0001F600.ape"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decode(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(ape::EncodeUtf8(c.utf16.c_str()), c.utf8);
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
        EXPECT_EQ(Decode(c.utf8), c.utf16);
    }
}

TEST(TextConvert, DecodeUtf8StopsBeforeTheLimitAndNeverSplitsAPair) {
    const std::string text =
        "ab\xF0\x9F\x8E\xB5"
        "c";
    EXPECT_EQ(Decode(text, 5), (std::u16string{u'a', u'b', 0xD83C, 0xDFB5, u'c'}));
    EXPECT_EQ(Decode(text, 4), (std::u16string{u'a', u'b', 0xD83C, 0xDFB5}));
    EXPECT_EQ(Decode(text, 3), u"ab");
    EXPECT_EQ(Decode(text, 0), u"");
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
    EXPECT_EQ(ape::EncodeUtf8(nullptr), "");
    EXPECT_EQ(ape::AnsiToUtf8(nullptr), "");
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
    for (const Case& c : cases) EXPECT_EQ(ape::AnsiToUtf8(c.ansi), c.utf8) << c.ansi;
    // Counted bytes, a zero byte among them.
    EXPECT_EQ(ape::AnsiToUtf16("\x80\0\xE9", 3), (std::u16string{0x20AC, 0, 0xE9}));
}

}  // namespace
