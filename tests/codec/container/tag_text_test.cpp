// Tag fields as display text: the encodings by tag kind and by value, padding, list values, the
// refusal of binary items and locators, and the cap on the length; and the real files' tags.
#include "codec/container/tag_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "codec/container/tag_reader.h"
#include "codec/io/text_convert.h"
#include "header_bytes.h"
#include "support/test_files.h"

namespace {

using header_bytes::ApeItem;
using header_bytes::ApeTag;
using header_bytes::Append;
using header_bytes::Bytes;
using header_bytes::TextBytes;
using testing_support::TempDir;
using testing_support::U16;

// The UTF-8 that the text `utf16` is.
std::string Utf8(const std::u16string& utf16) {
    // The length is passed explicitly, so the text does not depend on a terminating zero.
    return ape::EncodeUtf8(utf16.data(), utf16.size(), false);
}

// The text of field `name` of a file that ends with `tail`, in UTF-8; "<none>" when there is
// none.
std::string TextOf(const Bytes& tail, const char16_t* name) {
    // A fresh directory and file per call keep the table's cases independent of one another.
    TempDir dir;
    // The 300 bytes put the tag at the file's end rather than its start. With an empty tail the
    // file is still longer than the 128 bytes of an ID3v1 tag, so that case finds no tag because
    // of the content, not the length.
    Bytes file(300, 0x33);
    Append(&file, tail);
    testing_support::WriteFileBytes(dir.file("t.ape"), file);
    ape::TagReader reader(U16(dir.file("t.ape")).c_str(), true);
    // The preset shows whether a refusal empties the output: if the call returned false and left
    // "unchanged" in place, the check below would compare false with true and fail.
    std::string text = "unchanged";
    const bool found = ape::TagFieldText(reader, name, &text);
    EXPECT_EQ(found, !text.empty());
    return found ? text : "<none>";
}

Bytes Id3v1Title(const std::string& title) {
    Bytes tag = TextBytes("TAG");
    std::string padded = title;
    // Padding with spaces goes by the string's length, so zeros inside the title survive. "abc",
    // two spaces, a zero and "x" given as 8 bytes include the literal's own ending zero, and 22
    // spaces follow.
    padded.resize(30, ' ');
    Append(&tag, TextBytes(padded));
    // The identifier and title fill 33 bytes; 95 zeros complete the 128 that an ID3v1 tag
    // occupies, leaving artist, album, year and comment empty.
    tag.resize(128, 0);
    return tag;
}

TEST(TagText, EncodingsListsAndRefusals) {
    struct Case {
        const char* what;
        Bytes tail;
        const char16_t* name;
        // Expected text is written as UTF-16 units, so a character outside the basic plane appears
        // as its pair: the bytes F0 9F 8E B5 are U+1F3B5, or D83C DFB5.
        std::u16string text;
    };
    // Zeros separate list values and "; " joins the ones left: A, empty, B, empty gives "A; B".
    // The UTF-8 test covers a whole value: C3 followed by "b" is an invalid sequence, so all five
    // bytes of that value are read as ANSI, including the C3. In the padded version 1000 list, the
    // value of spaces alone trims to nothing and is skipped like an empty one.
    const Case cases[] = {
        {"UTF-8 in a version 2000 tag, the name in any case",
         ApeTag({ApeItem("Title", TextBytes("Caf\xC3\xA9 \xF0\x9F\x8E\xB5"))}),
         u"TITLE",
         {u'C', u'a', u'f', 0xE9, u' ', 0xD83C, 0xDFB5}},
        {"the ANSI code page in a version 1000 tag",
         ApeTag({ApeItem("Artist", TextBytes("Caf\xE9 \x80"))}, false, 1000),
         u"artist",
         {u'C', u'a', u'f', 0xE9, u' ', 0x20AC}},
        {"an ID3v1 field, stored as UTF-8 from the ANSI code page",
         Id3v1Title("Caf\xE9"),
         u"Title",
         {u'C', u'a', u'f', 0xE9}},
        {"the values of a list, empty ones skipped",
         ApeTag({ApeItem("Artist", Bytes{'A', 0, 0, 'B', 0})}), u"Artist", u"A; B"},
        {"a version 2000 value that is not UTF-8, in the ANSI code page",
         ApeTag({ApeItem("Title", Bytes{'a', 0xC3, 'b', 0xFF, 0x80})}),
         u"Title",
         {u'a', 0xC3, u'b', 0xFF, 0x20AC}},
        {"a list of a UTF-8 value and an ANSI one, each read by itself",
         ApeTag({ApeItem("Title", TextBytes(std::string("Gr\xC3\xBCn\0Gr\xFCn", 10)))}),
         u"Title",
         {u'G', u'r', 0xFC, u'n', u';', u' ', u'G', u'r', 0xFC, u'n'}},
        {"the spaces that pad a version 1000 value, in every value of a list",
         ApeTag({ApeItem("Title", TextBytes(std::string("Song   \0B  \0   ", 16)))}, false, 1000),
         u"Title", u"Song; B"},
        {"spaces at the end of a version 2000 value stay",
         ApeTag({ApeItem("Title", TextBytes("Song  "))}), u"Title", u"Song  "},
        {"an ID3v1 field whose spaces stand before a zero", Id3v1Title(std::string("abc  \0x", 8)),
         u"Title", u"abc"},
        {"an ID3v1 field of padding only", Id3v1Title("   "), u"Title", u"<none>"},
        {"a binary item", ApeTag({ApeItem("Title", TextBytes("cover"), 2)}), u"Title", u"<none>"},
        {"a locator item", ApeTag({ApeItem("Title", TextBytes("http://x"), 4)}), u"Title",
         u"<none>"},
        {"a read-only text item", ApeTag({ApeItem("Title", TextBytes("kept"), 1)}), u"Title",
         u"kept"},
        {"only zero bytes", ApeTag({ApeItem("Title", Bytes{0, 0})}), u"Title", u"<none>"},
        {"no such field", ApeTag({ApeItem("Title", TextBytes("x"))}), u"Album", u"<none>"},
        {"no tag at all", Bytes{}, u"Title", u"<none>"},
        {"no name", ApeTag({ApeItem("Title", TextBytes("x"))}), nullptr, u"<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TextOf(c.tail, c.name), Utf8(c.text));
    }
}

TEST(TagText, LongValuesAreCutAtTheCap) {
    // The cap counts UTF-16 units, not UTF-8 bytes. The two agree for the ASCII letters used here,
    // which is why the expected strings can be sized with it directly.
    const std::size_t cap = ape::kMaxTagTextUnits;
    // A 1 MiB title: the first units only.
    const std::string longText = TextOf(ApeTag({ApeItem("Title", Bytes(1 << 20, 'x'))}), u"Title");
    EXPECT_EQ(longText, std::string(cap, 'x'));
    // A pair that would straddle the cap is left out whole.
    std::string pairAtCap(cap - 1, 'x');
    // These four bytes need two units, so the text would be cap + 1 units long. Keeping just the
    // first would leave half a pair, which has no valid UTF-8 form.
    pairAtCap += "\xF0\x9F\x8E\xB5";
    EXPECT_EQ(TextOf(ApeTag({ApeItem("Title", TextBytes(pairAtCap))}), u"Title"),
              std::string(cap - 1, 'x'));
    // In the ANSI code page as well, and for the values of a list.
    EXPECT_EQ(TextOf(ApeTag({ApeItem("Title", Bytes(5000, 'y'))}, false, 1000), u"Title"),
              std::string(cap, 'y'));
    // The first value leaves two units free, exactly what "; " takes, so "w" would be unit cap +
    // 1. The separator must go along with the value it introduces, or the text would end in a
    // dangling "; ".
    Bytes list(cap - 2, 'z');
    list.push_back(0);
    list.push_back('w');
    EXPECT_EQ(TextOf(ApeTag({ApeItem("Title", list)}), u"Title"), std::string(cap - 2, 'z'));
}

TEST(TagText, RealFiles) {
    struct Case {
        const char* file;
        const char16_t* name;
        std::u16string text;
    };
    // A title longer than 30 letters can come only from the APE tag, since an ID3v1 title field is
    // 30 bytes wide; that tells which of the two tags was read.
    const Case cases[] = {
        {"v3990-l5000-stereo16.ape", u"Title", u"Sinner's Prayer"},
        {"v3990-l5000-stereo16.ape", u"Artist", u"Beth Hart & Joe Bonamassa"},
        {"v3990-l5000-stereo16.ape", u"Artists", u"Beth Hart; Joe Bonamassa"},
        {"v3990-l5000-stereo16.ape", u"Cover Art (Front)", u"<none>"},
        {"v3990-l2000-mono24-48k.ape", u"Title", u"Title"},
        {"v3990-l2000-mono24-48k.ape", u"Artist", u"Artist"},
        {"v3990-l2000-mono24-48k.ape", u"Comment", u"this is comment"},
        {"v3990-l2000-mono24-48k.ape", u"Composer", u"\u6797\u4FCA\u6770"},
        {"v3990-l2000-mono24-48k.ape", u"Cover Art (Front)", u"<none>"},
        // The APE tag before the ID3v1 tag: its 2048 letters, up to the cap.
        {"v3990-l3000-stereo16-apetag-id3v1.ape", u"Title",
         std::u16string(ape::kMaxTagTextUnits, u'x')},
        {"v3990-l3000-stereo16.ape", u"Title", u"<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ape::TagReader reader(U16(testing_support::RealFixture(c.file)).c_str(), true);
        std::string text;
        // The condition is evaluated before either branch, so the call has filled the text by the
        // time it is read.
        EXPECT_EQ(ape::TagFieldText(reader, c.name, &text) ? text : "<none>", Utf8(c.text));
    }
}

}  // namespace
