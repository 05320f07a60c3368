// TagReader on tags built byte by byte: the footer rules, ID3v1 precedence and its fields, the
// item parsing and its refusals, case-insensitive replacement, read-only fields, and the field
// store operations.
#include "codec/container/tag_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/io/file_stream.h"
#include "codec/io/memory_stream.h"
#include "codec/io/text_convert.h"
#include "header_bytes.h"
#include "support/test_files.h"

namespace {

using header_bytes::ApeFooter;
using header_bytes::ApeItem;
using header_bytes::ApeTag;
using header_bytes::Append;
using header_bytes::Bytes;
using header_bytes::TextBytes;
using testing_support::TempDir;
using testing_support::U16;

// Some audio bytes, then `tail`, scanned by a reader of its own.
struct Tagged {
    // The reader is created with true, so the tag has been scanned by the time the constructor
    // returns. The tail has to come last in the file, because tags are looked for at its end.
    explicit Tagged(const Bytes& tail, std::size_t audio = 300) {
        Bytes file(audio, 0x33);
        Append(&file, tail);
        testing_support::WriteFileBytes(dir.file("t.ape"), file);
        reader = std::make_unique<ape::TagReader>(U16(dir.file("t.ape")).c_str(), true);
    }
    // Declared before the reader and therefore destroyed after it: the reader lets go of the file
    // before the folder goes away.
    TempDir dir;
    std::unique_ptr<ape::TagReader> reader;
};

std::string Name(const ape::TagField* f) {
    return ape::EncodeUtf8(f->name.get());
}
std::string Value(const ape::TagField* f) {
    return std::string(reinterpret_cast<const char*>(f->value.get()),
                       static_cast<std::size_t>(f->valueLength));
}

// "Name=value" for every field, in order.
std::vector<std::string> Fields(ape::TagReader* reader) {
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < reader->FieldCount(); ++i) {
        out.push_back(Name(reader->Field(i)) + "=" + Value(reader->Field(i)));
    }
    return out;
}

// Builds the fixed 128-byte layout: 3 for the identifier, three fields of 30, 4 for the year, 28
// for the comment, then a zero, the track and the genre. The album is always left empty.
Bytes Id3v1(const std::string& title, const std::string& artist, std::uint8_t track,
            std::uint8_t genre, const std::string& year = "", const std::string& comment = "") {
    Bytes tag = TextBytes("TAG");
    // resize both pads and cuts, so each field has its exact width whatever the text. Without
    // that, the fields behind it would move and the tag would no longer be 128 bytes long.
    auto field = [&tag](const std::string& text, std::size_t width, char pad) {
        std::string padded = text;
        padded.resize(width, pad);
        Append(&tag, TextBytes(padded));
    };
    // Title and artist are padded with spaces and the others with zeros, so the reader has to
    // strip both kinds of padding.
    field(title, 30, ' ');
    field(artist, 30, ' ');
    field("", 30, '\0');
    field(year, 4, '\0');
    field(comment, 28, '\0');
    // A zero in this place is the ID3v1.1 sign that the next byte is a track number and not the
    // last character of the comment.
    tag.push_back(0);
    tag.push_back(track);
    tag.push_back(genre);
    return tag;
}

// Each file holds a bare footer without the items it claims, so the cases test the footer rules
// alone. The size in a footer includes its own 32 bytes but not a header: 1000 with the header
// flag gives 1032. Limits come in neighbouring pairs, such as 65,536 items accepted and 65,537
// refused, or items of 16 MiB and one byte more.
TEST(TagFooter, RulesDecideWhetherThereIsATag) {
    struct Case {
        const char* what;
        Bytes footer;
        // The expected TagSize, where 0 stands for no tag at all.
        std::int32_t tagBytes;
    };
    const Case cases[] = {
        {"version 2000 without header", ApeFooter(2000, 1000, 0, 0), 1000},
        {"with a header", ApeFooter(2000, 1000, 0, 0x80000000u), 1032},
        {"version 1000", ApeFooter(1000, 32, 0, 0), 32},
        {"a negative version", ApeFooter(-3, 40, 0, 0), 40},
        {"a negative item count", ApeFooter(2000, 40, -9, 0), 40},
        {"65,536 items", ApeFooter(2000, 40, 65536, 0), 40},
        {"items of exactly 16 MiB", ApeFooter(2000, 0x1000000 + 32, 0, 0), 0x1000000 + 32},
        {"version 2001", ApeFooter(2001, 1000, 0, 0), 0},
        {"65,537 items", ApeFooter(2000, 1000, 65537, 0), 0},
        {"the header flag", ApeFooter(2000, 1000, 0, 0x20000000u), 0},
        {"items above 16 MiB", ApeFooter(2000, 0x1000000 + 33, 0, 0), 0},
        {"a size below 32", ApeFooter(2000, 31, 0, 0), 0},
        {"a negative size", ApeFooter(2000, -1, 0, 0), 0},
        {"another identifier",
         [] {
             Bytes f = ApeFooter(2000, 100, 0, 0);
             // Changes one byte, the last of the eight-byte identifier, to show that the whole of
             // it is compared.
             f[7] = 'Y';
             return f;
         }(),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tagged t(c.footer);
        EXPECT_EQ(t.reader->TagSize(), c.tagBytes);
        EXPECT_EQ(t.reader->FieldCount(), 0);
        // Compares two truth values: a version other than -1 must go with a counted tag. This also
        // holds for the negative version, since -3 is not -1.
        EXPECT_EQ(t.reader->ApeTagVersion() != -1, c.tagBytes != 0);
    }
}

TEST(TagFooter, StreamsTooShortOrMissingHaveNoTag) {
    // The first three sizes are less than the 32 bytes of a footer, and 127 is one less than an
    // ID3v1 tag.
    for (std::size_t size : {0u, 20u, 31u, 127u}) {
        TempDir dir;
        testing_support::WriteFileBytes(dir.file("s"), Bytes(size, 'T'));
        ape::TagReader reader(U16(dir.file("s")).c_str(), true);
        EXPECT_EQ(reader.TagSize(), 0) << size;
    }
    ape::TagReader missing(U16("/nonexistent/file.ape").c_str(), true);
    EXPECT_EQ(missing.TagSize(), 0);
    EXPECT_EQ(missing.FieldCount(), 0);
}

TEST(TagFooter, ATagLargerThanTheFileIsCountedButNotRead) {
    // The file has 42 bytes while the footer claims 5000 and three items. The size is reported as
    // claimed, and no item is parsed.
    Tagged t(ApeFooter(2000, 5000, 3, 0), 10);
    EXPECT_EQ(t.reader->TagSize(), 5000);
    EXPECT_EQ(t.reader->FieldCount(), 0);
}

TEST(Id3v1, FieldsWhenThereIsNoApeTag) {
    Tagged t(Id3v1("abcd", "", 0, 17, "1999"));
    EXPECT_EQ(t.reader->TagSize(), 128);
    EXPECT_TRUE(t.reader->HasId3Tag());
    EXPECT_FALSE(t.reader->HasApeTag());
    // An all-space artist, an empty album and comment give no field; the track always does.
    EXPECT_EQ(Fields(t.reader.get()),
              (std::vector<std::string>{"Title=abcd", "Year=1999", "Track=0", "Genre=Rock"}));
    for (std::int32_t i = 0; i < t.reader->FieldCount(); ++i)
        EXPECT_EQ(t.reader->Field(i)->flags, 0);
}

// An APE tag just before an ID3v1 tag is the file's tag: both are measured, and only the APE
// tag's items are fields, whatever the ID3v1 tag holds.
TEST(Id3v1, AnApeTagBeforeItIsReadInItsPlace) {
    struct Case {
        const char* what;
        bool header;
        std::int32_t version;
    };
    const Case cases[] = {{"version 2000 with a header", true, 2000},
                          {"version 2000 without a header", false, 2000},
                          {"version 1000", false, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes ape =
            ApeTag({ApeItem("Album", TextBytes("from the APE tag")),
                    ApeItem("Title", TextBytes("a title longer than thirty letters"))},
                   c.header, c.version);
        Bytes tail = ape;
        Append(&tail, Id3v1("a title longer than thirty let", "someone", 3, 17, "1999"));
        Tagged t(tail);
        EXPECT_EQ(t.reader->TagSize(), static_cast<std::int32_t>(ape.size()) + 128);
        EXPECT_TRUE(t.reader->HasId3Tag());
        EXPECT_TRUE(t.reader->HasApeTag());
        EXPECT_EQ(t.reader->ApeTagVersion(), c.version);
        EXPECT_EQ(Fields(t.reader.get()),
                  (std::vector<std::string>{"Album=from the APE tag",
                                            "Title=a title longer than thirty letters"}));
    }
    // An APE footer that breaks a rule is no tag: the ID3v1 tag's fields stand.
    Bytes tail = ApeFooter(2001, 32, 0, 0);
    Append(&tail, Id3v1("abcd", "", 0, 17));
    Tagged refused(tail);
    EXPECT_EQ(refused.reader->TagSize(), 128);
    EXPECT_FALSE(refused.reader->HasApeTag());
    EXPECT_EQ(Fields(refused.reader.get()),
              (std::vector<std::string>{"Title=abcd", "Track=0", "Genre=Rock"}));
}

TEST(Id3v1, PaddingBeforeAZeroGoes) {
    Bytes tag = Id3v1("", "", 1, 0);
    const std::string title("abc  \0zz", 8);
    std::copy(title.begin(), title.end(), tag.begin() + 3);
    tag[33] = ' ';  // the artist: a space, then zeros
    std::fill(tag.begin() + 34, tag.begin() + 63, 0);
    Tagged t(tag);
    EXPECT_EQ(Fields(t.reader.get()),
              (std::vector<std::string>{"Title=abc", "Track=1", "Genre=Blues"}));
}

TEST(Id3v1, GenresTrackAndTheAnsiCodePage) {
    struct Case {
        std::uint8_t genre;
        const char* name;
    };
    const Case cases[] = {
        {0, "Blues"},      {17, "Rock"},       {67, "Psychadelic"}, {140, "Contemporary C"},
        {147, "SynthPop"}, {148, "Undefined"}, {254, "Undefined"},  {255, nullptr}};
    for (const Case& c : cases) {
        // Title bytes in Windows-1252: e-acute and the euro sign become UTF-8.
        Tagged t(Id3v1("Caf\xe9 \x80", "Band", 255, c.genre));
        std::vector<std::string> expected{"Artist=Band", "Title=Caf\xc3\xa9 \xe2\x82\xac",
                                          "Track=255"};
        // Byte 255 says that the tag has no genre.
        if (c.name != nullptr)
            expected.push_back(std::string("Genre=") + c.name);
        EXPECT_EQ(Fields(t.reader.get()), expected);
    }
}

TEST(ApeItems, ParsedInOrderWithTheirFlagsAndTwoZerosBehind) {
    Tagged t(ApeTag({ApeItem("Title", TextBytes("Song")), ApeItem("Cover", Bytes{1, 2, 3}, 2),
                     ApeItem("Artist", TextBytes("Someone"), 1)},
                    true));
    // The first and last 32 are the header and the footer. In between, each item takes 8 bytes for
    // its length and flags, its name with a zero, and its value. Title is 8 + 6 + 4 = 18, Cover 17
    // and Artist 22, which makes 121 in all.
    EXPECT_EQ(t.reader->TagSize(), 32 + 8 + 6 + 4 + 8 + 6 + 3 + 8 + 7 + 7 + 32);
    EXPECT_EQ(t.reader->ApeTagVersion(), 2000);
    EXPECT_EQ(Fields(t.reader.get()),
              (std::vector<std::string>{"Title=Song", "Cover=\x01\x02\x03", "Artist=Someone"}));
    const ape::TagField* cover = t.reader->Field(1);
    // Flags of 2 mark a binary value, while bit 0, set on Artist, means read-only.
    EXPECT_FALSE(cover->IsText());
    EXPECT_EQ(cover->flags, 2);
    // The value has three bytes, so indexes 3 and 4 are the two zeros stored behind it. They let a
    // value be read as terminated text, in one-byte or two-byte characters, and are not part of
    // valueLength.
    EXPECT_EQ(cover->value[3], 0);
    EXPECT_EQ(cover->value[4], 0);
    EXPECT_TRUE(t.reader->Field(2)->IsReadOnly());
    EXPECT_EQ(t.reader->IndexOfField(u"ARTIST"), 2);
    EXPECT_EQ(t.reader->IndexOfField(u"artist"), 2);
    // A match needs the whole name, so a name that is merely a beginning of Artist is not found.
    EXPECT_EQ(t.reader->IndexOfField(u"Artis"), -1);
    EXPECT_EQ(t.reader->IndexOfField(nullptr), -1);
}

// Items are applied one after another to the fields already held. In the removal case Title and
// Year take slots 0 and 1, the empty title removes slot 0, Year moves down to 0, and Genre is then
// stored in slot 1. A refused change to a read-only field ends the parsing, so a valid Year behind
// it is lost as well.
TEST(ApeItems, ReplacementRemovalAndReadOnlyFields) {
    struct Case {
        const char* what;
        std::vector<Bytes> items;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a name differing in case replaces the field in its slot",
         {ApeItem("Title", TextBytes("a")), ApeItem("Year", TextBytes("1")),
          ApeItem("TITLE", TextBytes("b"))},
         {"TITLE=b", "Year=1"}},
        {"a read-only field stops the parsing at its replacement",
         {ApeItem("Title", TextBytes("a"), 1), ApeItem("title", TextBytes("b")),
          ApeItem("Year", TextBytes("1"))},
         {"Title=a"}},
        {"an empty value removes an earlier field",
         {ApeItem("Title", TextBytes("a")), ApeItem("Year", TextBytes("1")), ApeItem("title", {}),
          ApeItem("Genre", TextBytes("g"))},
         {"Year=1", "Genre=g"}},
        {"an empty value with no earlier field stores nothing",
         {ApeItem("Title", {}), ApeItem("Year", TextBytes("1"))},
         {"Year=1"}},
        {"an empty value does not remove a read-only field and stops",
         {ApeItem("Title", TextBytes("a"), 1), ApeItem("Title", {}),
          ApeItem("Year", TextBytes("1"))},
         {"Title=a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tagged t(ApeTag(c.items));
        EXPECT_EQ(Fields(t.reader.get()), c.expected);
        // Every field is found in its slot, also after a removal moved it, in any case.
        for (std::int32_t i = 0; i < t.reader->FieldCount(); ++i) {
            // Works on a copy, so that lowering the letters does not alter the name held by the
            // reader.
            std::u16string lower = t.reader->Field(i)->name.get();
            for (char16_t& ch : lower)
                if (ch >= u'A' && ch <= u'Z')
                    ch = static_cast<char16_t>(ch + 32);
            EXPECT_EQ(t.reader->IndexOfField(lower.c_str()), i) << Name(t.reader->Field(i));
        }
        EXPECT_EQ(t.reader->IndexOfField(u"Missing"), -1);
    }
}

// Items whose bytes the parser refuses; the items before them stay.
TEST(ApeItems, RefusedItemsEndTheParsing) {
    // Writes the value length separately from the bytes that follow, so the two can contradict
    // each other, which a well-formed item cannot express.
    auto raw = [](std::int64_t valueLength, const Bytes& rest) {
        Bytes item;
        header_bytes::PutI32(&item, valueLength);
        header_bytes::PutI32(&item, 0);
        Append(&item, rest);
        return item;
    };
    struct Case {
        const char* what;
        Bytes bad;
    };
    const Case cases[] = {
        {"a name byte 0x7F", ApeItem("Ti\x7Ftle", TextBytes("x"))},
        {"a name byte 0x80", ApeItem("Ti\x80tle", TextBytes("x"))},
        {"a name byte below 0x20", ApeItem("Ti\ttle", TextBytes("x"))},
        {"a name of 1024 bytes", ApeItem(std::string(1024, 'n'), TextBytes("x"))},
        {"a value length near 2^31", raw(0x7FFFFFF8, TextBytes("Name\0xyz"))},
        {"a value length of 2^31 - 1", raw(0x7FFFFFFF, TextBytes("Name\0xyz"))},
        {"a negative value length", raw(-1, TextBytes(std::string("Name\0xyz", 8)))},
        {"a value running past the items", raw(100, TextBytes(std::string("Name\0xyz", 8)))},
        {"a name without its zero", raw(0, TextBytes("NameNameName"))},
        {"fewer than 8 bytes", Bytes{1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bad item is the last one, so that nothing valid follows its bytes; the count
        // claims one more item after it.
        Bytes body = ApeItem("Title", TextBytes("t"));
        Append(&body, c.bad);
        // Has to be taken before the footer is appended: the items so far plus 32 for the footer
        // itself.
        const std::int64_t size = static_cast<std::int64_t>(body.size()) + 32;
        Append(&body, ApeFooter(2000, size, 3, 0));
        Tagged t(body);
        // A refused item ends the parsing but not the tag: its full size is still reported, so the
        // audio keeps the same end.
        EXPECT_EQ(t.reader->TagSize(), size);
        EXPECT_EQ(Fields(t.reader.get()), (std::vector<std::string>{"Title=t"}));
    }
    // A name of 1023 bytes is still a name.
    Tagged longest(ApeTag({ApeItem(std::string(1023, 'n'), TextBytes("x"))}));
    // Together with the refused name of 1024 bytes, this fixes the limit at 1023.
    EXPECT_EQ(longest.reader->FieldCount(), 1);
}

// The names F0 to F299 are distinct, so none replaces another. The first 256 are kept, and the 44
// that follow neither push out nor overwrite a held field.
TEST(ApeItems, AtMost256FieldsAreHeld) {
    std::vector<Bytes> items;
    for (int i = 0; i < 300; ++i) items.push_back(ApeItem("F" + std::to_string(i), TextBytes("v")));
    Tagged t(ApeTag(items));
    EXPECT_EQ(t.reader->FieldCount(), ape::kMaxTagFields);
    EXPECT_EQ(Name(t.reader->Field(255)), "F255");
}

TEST(TagScanning, LeavesTheStreamWhereItWasAndWaitsWhenAsked) {
    TempDir dir;
    Bytes file(100, 1);
    Append(&file, ApeTag({ApeItem("Title", TextBytes("x"))}));
    testing_support::WriteFileBytes(dir.file("t.ape"), file);
    ape::FileStream stream;
    ASSERT_EQ(stream.Open(U16(dir.file("t.ape")).c_str()), 0);
    // Any place away from the start and the end will do: it shows that a scan puts the position
    // back instead of leaving it at the tag.
    stream.Seek(37, ape::SeekBegin);
    ape::TagReader late(&stream, false);
    EXPECT_EQ(stream.GetPosition(), 37);
    // Nothing is read until asked: a tag grown meanwhile is seen.
    Bytes grown = file;
    // The old tag stays in the middle and a new one with two fields ends the file. A count of 2
    // therefore proves that the scan happened after this write, as the first tag has one field.
    Append(&grown, ApeTag({ApeItem("Title", TextBytes("x")), ApeItem("Year", TextBytes("2"))}));
    testing_support::WriteFileBytes(dir.file("t.ape"), grown);
    EXPECT_EQ(late.FieldCount(), 2);
    // FieldCount triggered the delayed scan, and that too has to restore the position.
    EXPECT_EQ(stream.GetPosition(), 37);
    {
        ape::TagReader now(&stream, true);
        EXPECT_EQ(now.FieldCount(), 2);
    }
    // The borrowed stream outlives the reader.
    EXPECT_EQ(stream.GetPosition(), 37);
    EXPECT_GT(stream.GetSize(), 0);
    late.ScanTag();  // a second scan starts from scratch
    EXPECT_EQ(late.FieldCount(), 2);
}

// Shortest of three scans of `tag` standing at the end of some audio, in seconds.
double ScanSeconds(const Bytes& tag) {
    Bytes file(300, 0x33);
    Append(&file, tag);
    ape::MemoryStream stream(file.data(), file.size());
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto begin = std::chrono::steady_clock::now();
        // The clock has to start before this line, because the constructor does the scan.
        ape::TagReader reader(&stream, true);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
        // Guards the measurement: a tag refused at once would look very fast and let the
        // comparison pass without any reading.
        EXPECT_GT(reader.FieldCount(), 0);
        best = std::min(best, took.count());
    }
    return best;
}

// Thousands of items whose long names share a prefix and cycle through the 256 fields: each
// item is looked up among the fields held. Reading them must cost what the same items cost
// when their names differ in the first letters, not items × fields × name length (over a
// hundred times more here before names were indexed).
TEST(TagScanning, ManyLongNamesThatShareAPrefixReadInTimeOfTheirSize) {
    std::vector<Bytes> sharing;
    std::vector<Bytes> differing;
    // An item is 8 + 994 + 1 + 1 = 1004 bytes, so 4 MiB takes 4178 of them, about sixteen rounds
    // through the 256 names. That stays within the limits for item count and tag size. The step
    // runs after the body, so back() has an item to look at.
    for (std::size_t size = 0; size < (4u << 20); size += sharing.back().size()) {
        // Starting at 1000 gives four digits from 1000 to 1255, so the names have equal length and
        // the two tags equal size.
        const std::string tail = std::to_string(1000 + sharing.size() % 256);
        sharing.push_back(ApeItem(std::string(990, 'N') + tail, TextBytes("v")));
        differing.push_back(ApeItem(tail + std::string(990, 'N'), TextBytes("v")));
    }
    // Compares two scans on the same machine instead of setting a limit in seconds, so the result
    // depends little on how fast that machine is.
    const double sharingSeconds = ScanSeconds(ApeTag(sharing));
    const double differingSeconds = ScanSeconds(ApeTag(differing));
    // A generous factor and margin, so that a loaded machine does not matter.
    EXPECT_LT(sharingSeconds, 5 * differingSeconds + 0.02)
        << sharingSeconds << " s against " << differingSeconds << " s";
}

TEST(TagFieldStore, StoreDeleteAndTextRules) {
    Tagged t(ApeTag({ApeItem("Locked", TextBytes("l"), 1), ApeItem("Open", TextBytes("o"))}));
    ape::TagReader& r = *t.reader;
    EXPECT_EQ(r.StoreField(nullptr, "x", 1, 0), -1);
    // The read-only check uses the same case-insensitive lookup, so another spelling does not get
    // around it.
    EXPECT_EQ(r.StoreField(u"locked", "x", 1, 0), -1);
    EXPECT_EQ(r.StoreField(u"Missing", nullptr, 5, 0), 0);  // removing nothing
    // Unknown flag bits are no obstacle: the 4 is stored as given and read back below.
    EXPECT_EQ(r.StoreField(u"New", "abc", 3, 4), 0);
    // Replaces the field in its slot along with its name, so OPEN stays ahead of New.
    EXPECT_EQ(r.StoreField(u"OPEN", "p", 1, 0), 0);
    EXPECT_EQ(Fields(&r), (std::vector<std::string>{"Locked=l", "OPEN=p", "New=abc"}));
    EXPECT_EQ(r.Field(2)->flags, 4);
    // The length decides and not the pointer, so the text given here is ignored. New then moves
    // from slot 2 to slot 1.
    EXPECT_EQ(r.StoreField(u"open", "zz", 0, 0), 0);  // length 0 removes
    EXPECT_EQ(Fields(&r), (std::vector<std::string>{"Locked=l", "New=abc"}));
    // Text: ANSI converted, UTF-8 kept; an empty text deletes even a read-only field.
    EXPECT_EQ(r.StoreFieldText(u"Ansi", "\xe9", false), 0);
    EXPECT_EQ(r.StoreFieldText(u"Utf8", "\xc3\xa9", true), 0);
    // Both fields end up as the same UTF-8 bytes: 0xE9 was converted from the ANSI code page, and
    // C3 A9 was kept as it was.
    EXPECT_EQ(Value(r.Field(2)), "\xc3\xa9");
    EXPECT_EQ(Value(r.Field(3)), "\xc3\xa9");
    EXPECT_EQ(r.StoreFieldText(u"LOCKED", "", true), 0);
    EXPECT_EQ(r.StoreFieldText(u"Locked", nullptr, true), -1);
    // An empty text for a name that is not held gives -1, whereas StoreField returned 0 for
    // removing a missing field. Callers cannot treat the two results alike.
    EXPECT_EQ(r.StoreFieldText(u"Nothing", "", false), -1);
    EXPECT_EQ(Fields(&r), (std::vector<std::string>{"New=abc", "Ansi=\xc3\xa9", "Utf8=\xc3\xa9"}));
    EXPECT_EQ(r.DeleteField(-1), -1);
    // Three fields are held, so 3 is the first index past the end.
    EXPECT_EQ(r.DeleteField(3), -1);
    EXPECT_EQ(r.DeleteField(0), 0);
    EXPECT_EQ(r.FieldCount(), 2);
    // After the deletion the valid indexes are 0 and 1. Field answers others with null, so its
    // result needs a check before use.
    EXPECT_EQ(r.Field(2), nullptr);
    // Only the letters A to Z fold: other characters compare exactly.
    EXPECT_EQ(r.StoreField(u"\u00e9t\u00e9", "1", 1, 0), 0);
    // The capital accented letters are not folded to the small ones, so the name is not found
    // although its T would match. In the next lookup only the T differs, and that one folds.
    EXPECT_EQ(r.IndexOfField(u"\u00c9T\u00c9"), -1);
    EXPECT_EQ(r.IndexOfField(u"\u00e9T\u00e9"), 2);
}

}  // namespace
