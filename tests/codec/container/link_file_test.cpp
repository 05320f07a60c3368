// LinkFile: the four keys in the first 1,023 bytes, atoi-style block numbers, the image name
// to the end of its line, and its resolution against the link file's folder.
#include "codec/container/link_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "support/test_files.h"

namespace {

using testing_support::Bytes;
using testing_support::TempDir;
using testing_support::U16;

// The marker, kept as bytes.
const Bytes kMarker = {0x5B, 0x4D, 0x6F, 0x6E, 0x6B, 0x65, 0x79, 0x27, 0x73, 0x20, 0x41,
                       0x75, 0x64, 0x69, 0x6F, 0x20, 0x49, 0x6D, 0x61, 0x67, 0x65, 0x20,
                       0x4C, 0x69, 0x6E, 0x6B, 0x20, 0x46, 0x69, 0x6C, 0x65, 0x5D};

// The length comes from the string object, so a zero byte held inside a std::string is copied like
// the others.
Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
// The left operand is taken by value and grown in place, so a shared constant such as kMarker
// stays unchanged when a case is built from it. A chain has to start with Bytes for its + signs to
// reach these overloads.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes operator+(Bytes a, const std::string& b) {
    return a + Text(b);
}

// Shifts only the bytes a to z. The length and the other characters stay the same, so the case
// built from it differs from a valid file by letter case alone.
Bytes Capitals(Bytes b) {
    for (auto& c : b)
        if (c >= 'a' && c <= 'z')
            c = static_cast<std::uint8_t>(c - 32);
    return b;
}

// Puts the path into a string object, so that expectations compare its characters and can ask for
// its size.
std::u16string ImagePath(const ape::LinkFile& link) {
    return link.getImagePath();
}

// An invalid link is expected to give 0 for both blocks and an empty path, even when some of its
// keys were readable.
struct Case {
    const char* what;
    Bytes content;
    bool valid;
    std::int32_t start;
    std::int32_t finish;
    std::string image;  // relative names are expected inside the link file's folder
    bool relative;
};

TEST(LinkFile, ParsesTheKeys) {
    const std::string keys = "Start Block=100\r\nFinish Block=200\r\n";
    const Case cases[] = {
        {"CR LF lines", kMarker + "\r\nImage File=image.ape\r\n" + keys, true, 100, 200,
         "image.ape", true},
        {"LF lines, any order", kMarker + "\nFinish Block=7\nImage File=b.ape\nStart Block=3\n",
         true, 3, 7, "b.ape", true},
        {"keys inside lines",
         Text("xx Start Block=5 yy ") + kMarker + " Finish Block=+9 zz\nImage File=c.ape", true, 5,
         9, "c.ape", true},
        {"name ended by the end of the text", kMarker + keys + "Image File=end.ape", true, 100, 200,
         "end.ape", true},
        {"spaces of the name kept", kMarker + keys + "Image File= sp.ape \r\n", true, 100, 200,
         " sp.ape ", true},
        {"backslash: used unchanged", kMarker + keys + "Image File=D:\\images\\image.ape\r\n", true,
         100, 200, "D:\\images\\image.ape", false},
        {"absolute POSIX name: used unchanged", kMarker + keys + "Image File=/srv/image.ape\n",
         true, 100, 200, "/srv/image.ape", false},
        {"forward slashes only: joined", kMarker + keys + "Image File=sub/image.ape\n", true, 100,
         200, "sub/image.ape", true},
        {"UTF-8 name", kMarker + keys + "Image File=caf\xC3\xA9.ape\n", true, 100, 200,
         "caf\xC3\xA9.ape", true},
        {"letters for a number", kMarker + "Start Block=abc\nFinish Block=  -7\nImage File=x.ape",
         true, 0, -7, "x.ape", true},
        {"numbers beyond 32 bits are held",
         kMarker + "Start Block=99999999999\nFinish Block=-99999999999\nImage File=x.ape", true,
         INT_MAX, INT_MIN, "x.ape", true},
        {"keys after a zero byte", kMarker + Bytes{0} + keys + "Image File=z.ape", true, 100, 200,
         "z.ape", true},
        {"marker in other capitals", Capitals(kMarker) + keys + "Image File=x.ape", false, 0, 0, "",
         true},
        {"no marker", Text(keys) + "Image File=x.ape", false, 0, 0, "", true},
        {"no finish key", kMarker + "Start Block=1\nImage File=x.ape", false, 0, 0, "", true},
        {"no image key", kMarker + keys, false, 0, 0, "", true},
        {"key in other capitals", kMarker + keys + "image file=x.ape", false, 0, 0, "", true},
        {"empty file", Bytes{}, false, 0, 0, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case keeps a link file written by an earlier case from being read.
        TempDir dir;
        const std::string path = dir.file("track01.apl");
        testing_support::WriteFileBytes(path, c.content);
        const ape::LinkFile link(U16(path).c_str());
        EXPECT_EQ(link.isValid(), c.valid);
        EXPECT_EQ(link.getStartBlock(), c.start);
        EXPECT_EQ(link.getFinishBlock(), c.finish);
        // The condition groups as (valid and relative), so invalid cases fall through to their
        // empty image although relative is true. For a valid one, sub/image.ape becomes the
        // folder, a slash and sub/image.ape, while D:\images\image.ape is expected as written.
        const std::string expected = c.valid && c.relative ? dir.path() + "/" + c.image : c.image;
        EXPECT_EQ(ImagePath(link), U16(expected));
    }
}

TEST(LinkFile, OnlyTheFirst1023BytesCount) {
    // These are 64 bytes: 32 of marker and 32 of text. The closing line feed ends the image name,
    // so the filler that follows does not become part of it.
    const Bytes head = kMarker + "\nStart Block=1\nImage File=x.ape\n";
    for (std::size_t keyAt : {1000u, 1010u, 1011u, 1020u}) {
        SCOPED_TRACE(keyAt);
        // The filler puts the first byte of the finish key exactly at keyAt: for 1000 it is 936
        // bytes long. The subtraction is unsigned, so keyAt must not be smaller than the head.
        Bytes content = head + Bytes(keyAt - head.size(), 'x') + "Finish Block=12345\n";
        TempDir dir;
        testing_support::WriteFileBytes(dir.file("a.apl"), content);
        const ape::LinkFile link(U16(dir.file("a.apl")).c_str());
        // The 13-byte key fits when it ends by byte 1,022; digits past it are not read.
        EXPECT_EQ(link.isValid(), keyAt + 13 <= 1023);
        // At 1000 the key covers bytes 1000 to 1012 and its digits 1013 to 1017, all within the
        // limit. At 1010 the key ends at 1022 and no digit is left, which reads as 0 and is still
        // valid.
        const std::int32_t finish = keyAt == 1000 ? 12345 : 0;  // 1010: the digits are cut off
        if (link.isValid()) {
            EXPECT_EQ(link.getFinishBlock(), finish);
        }
    }
}

TEST(LinkFile, TheUtf8NameBecomesUtf16) {
    TempDir dir;
    testing_support::WriteFileBytes(
        dir.file("a.apl"), kMarker + "\nStart Block=1\nFinish Block=2\nImage File=\xC3\xA9\n");
    const ape::LinkFile link(U16(dir.file("a.apl")).c_str());
    // Must stop here on failure, because back() on an empty path would be undefined.
    ASSERT_TRUE(link.isValid());
    const std::u16string image = link.getImagePath();
    // Two bytes have to give one unit. Widening them one by one would leave U+00A9 at the end
    // instead.
    EXPECT_EQ(image.back(), u'\u00E9');
}

TEST(LinkFile, AResolvedPathMustFit260Units) {
    TempDir dir;
    const std::string folder = dir.path() + "/";
    for (std::size_t total : {258u, 259u, 260u, 400u}) {
        SCOPED_TRACE(total);
        // Fills the name so that folder and name together have exactly total characters. The
        // temporary folder has to be shorter than 258 characters, or the unsigned subtraction
        // wraps.
        const std::string name(total - folder.size(), 'n');
        testing_support::WriteFileBytes(
            dir.file("a.apl"), kMarker + "\nStart Block=1\nFinish Block=2\nImage File=" + name);
        const ape::LinkFile link(U16(dir.file("a.apl")).c_str());
        // 259 units and the closing zero make 260, so 259 is the longest accepted path.
        EXPECT_EQ(link.isValid(), total <= 259);
        // A path that is too long leaves an empty string, not a shortened one.
        EXPECT_EQ(ImagePath(link).size(), total <= 259 ? total : 0u);
    }
}

TEST(LinkFile, AMissingFileIsNotValid) {
    TempDir dir;
    const ape::LinkFile link(U16(dir.file("missing.apl")).c_str());
    EXPECT_FALSE(link.isValid());
    EXPECT_EQ(ImagePath(link), u"");
    // A null name is accepted by the constructor and gives an invalid link, just as a missing file
    // does.
    const ape::LinkFile none(nullptr);
    EXPECT_FALSE(none.isValid());
}

}  // namespace
