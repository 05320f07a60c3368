// FileStream on real files: short reads at the end, the open modes (existing files only,
// read-only fallback), positions, the writing operations, names and their length limit.
#include "codec/io/file_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "codec/codec_types.h"
#include "support/test_files.h"

namespace {

using testing_support::Bytes;
using testing_support::TempDir;
using testing_support::U16;

TEST(FileStreamRead, StopsShortAtTheEndWithoutFailing) {
    TempDir dir;
    testing_support::WriteFileBytes(dir.file("four"), Bytes{1, 2, 3, 4});
    ape::FileStream s;
    ASSERT_EQ(s.Open(U16(dir.file("four")).c_str()), 0);
    unsigned char buffer[10] = {};
    std::uint32_t got = 99;
    EXPECT_EQ(s.Read(buffer, 10, &got), 0);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(buffer[3], 4);
    EXPECT_EQ(s.Read(buffer, 10, &got), 0);
    EXPECT_EQ(got, 0u);
    for (std::int32_t count : {0, -1, INT32_MIN}) {
        s.Seek(0, ape::SeekBegin);
        got = 99;
        EXPECT_EQ(s.Read(buffer, count, &got), 0);
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(s.GetPosition(), 0);
    }
}

TEST(FileStreamRead, LargeReadsArriveWhole) {
    TempDir dir;
    Bytes data(3 << 20);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
    testing_support::WriteFileBytes(dir.file("big"), data);
    ape::FileStream s;
    ASSERT_EQ(s.Open(U16(dir.file("big")).c_str()), 0);
    Bytes back(data.size());
    std::uint32_t got = 0;
    EXPECT_EQ(s.Read(back.data(), static_cast<std::int32_t>(back.size()), &got), 0);
    EXPECT_EQ(got, data.size());
    EXPECT_EQ(back, data);
}

TEST(FileStreamOpen, ExistingFilesOnly) {
    TempDir dir;
    ape::FileStream s;
    EXPECT_EQ(s.Open(U16(dir.file("missing")).c_str()), ape::ErrorGeneral);
    EXPECT_FALSE(testing_support::FileExists(dir.file("missing")));
    EXPECT_EQ(s.Open(nullptr), ape::ErrorGeneral);
    EXPECT_EQ(s.Open(u""), ape::ErrorGeneral);
    EXPECT_EQ(s.Open(U16(dir.path()).c_str()), ape::ErrorGeneral);  // a folder is no file
    // Nor are pipes and devices: reading them could block for ever.
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    EXPECT_EQ(s.Open(U16(dir.file("pipe")).c_str()), ape::ErrorGeneral);
    EXPECT_EQ(s.Open(u"/dev/zero"), ape::ErrorGeneral);
    char16_t name[ape::kMaxPathUnits] = {u'?'};
    EXPECT_EQ(s.GetName(name), 0);
    EXPECT_EQ(name[0], 0);  // a failed open leaves the name as it was
    EXPECT_EQ(s.GetSize(), -1);
    EXPECT_EQ(s.GetPosition(), -1);
    std::uint32_t got = 5;
    unsigned char b[4];
    EXPECT_EQ(s.Read(b, 4, &got), ape::ErrorRead);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(s.Close(), 0);
    EXPECT_EQ(s.Close(), 0);
}

// Every file is opened for reading only, also one the process may write: a stream that a
// player holds never writes the user's file. A file the process may read but not write opens
// the same way; root may write anything, so that check runs in a child that gives up its
// privileges first.
TEST(FileStreamOpen, ForReadingOnly) {
    TempDir dir;
    const std::string path = dir.file("ro");
    testing_support::WriteFileBytes(path, Bytes{9, 8, 7});
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    // 0: opened and readable; 1: open failed; 3: no privileges to give up; 4: read failed.
    auto check = [&path]() -> int {
        ape::FileStream s;
        if (s.Open(U16(path).c_str()) != 0)
            return 1;
        unsigned char b[3];
        std::uint32_t got = 0;
        if (s.Read(b, 3, &got) != 0 || got != 3 || b[2] != 7)
            return 4;
        return 0;
    };
    int result;
    if (geteuid() != 0) {
        result = check();
    } else {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(3);
            _exit(check());
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        result = WEXITSTATUS(status);
    }
    EXPECT_EQ(result, 0);
}

TEST(FileStreamSeek, PositionsFromEveryOrigin) {
    TempDir dir;
    testing_support::WriteFileBytes(dir.file("f"), Bytes(100, 1));
    ape::FileStream s;
    ASSERT_EQ(s.Open(U16(dir.file("f")).c_str()), 0);
    EXPECT_EQ(s.GetSize(), 100);
    struct Case {
        std::int64_t distance;
        std::int32_t origin;
        std::int64_t expected;
    };
    // Each seek starts at position 40; one that would go before the start moves nothing.
    const Case cases[] = {
        {10, ape::SeekBegin, 10},
        {5, ape::SeekCurrent, 45},
        {-40, ape::SeekCurrent, 0},
        {-41, ape::SeekCurrent, 40},
        {-1, ape::SeekBegin, 40},
        {-32, ape::SeekEnd, 68},
        {-101, ape::SeekEnd, 40},
        {20, ape::SeekEnd, 120},
        {INT32_MAX, ape::SeekCurrent, INT64_C(2147483687)},  // past the end is a position
        {INT32_MIN, ape::SeekEnd, 40},
        {INT64_MAX, ape::SeekCurrent, 40},
        {0, 7, 40},
    };
    for (const Case& c : cases) {
        s.Seek(40, ape::SeekBegin);
        EXPECT_EQ(s.Seek(c.distance, c.origin), 0);
        EXPECT_EQ(s.GetPosition(), c.expected) << c.distance << " from " << c.origin;
    }
}

// A sparse file of 5 GiB: sizes and positions past 2 and 4 GiB, and the bytes there.
TEST(FileStreamSeek, SizesAndPositionsPast4GiB) {
    TempDir dir;
    const std::string path = dir.file("sparse");
    const std::int64_t size = INT64_C(5) << 30;
    const std::int64_t mark = (INT64_C(9) << 29) + 3;  // 4.5 GiB and 3 bytes
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        ASSERT_EQ(::pwrite(fd, "mark", 4, static_cast<off_t>(mark)), 4);
        ::close(fd);
    }
    ape::FileStream s;
    ASSERT_EQ(s.Open(U16(path).c_str()), 0);
    EXPECT_EQ(s.GetSize(), size);
    s.Seek(mark, ape::SeekBegin);
    EXPECT_EQ(s.GetPosition(), mark);
    char got[4] = {};
    std::uint32_t count = 0;
    EXPECT_EQ(s.Read(got, 4, &count), 0);
    EXPECT_EQ(std::string(got, 4), "mark");
    EXPECT_EQ(s.GetPosition(), mark + 4);
    s.Seek(mark - size, ape::SeekEnd);
    EXPECT_EQ(s.GetPosition(), mark);
    s.Seek(-(INT64_C(3) << 30), ape::SeekCurrent);
    EXPECT_EQ(s.GetPosition(), mark - (INT64_C(3) << 30));
}

// Builds a path of exactly `units` characters that names an existing file.
std::string PathOfLength(const TempDir& dir, std::size_t units) {
    std::string path = dir.path();
    while (path.size() + 1 + 100 < units) {
        path += "/" + std::string(90, 'd');
        mkdir(path.c_str(), 0700);
    }
    path += "/" + std::string(units - path.size() - 1, 'f');
    testing_support::WriteFileBytes(path, Bytes{1});
    return path;
}

TEST(FileStreamNames, KeptAsGivenAndLimitedTo259Units) {
    TempDir dir;
    const std::string longest = PathOfLength(dir, 259);
    ape::FileStream s;
    ASSERT_EQ(s.Open(U16(longest).c_str()), 0);
    char16_t name[ape::kMaxPathUnits];
    EXPECT_EQ(s.GetName(name), 0);
    EXPECT_EQ(std::u16string(name), U16(longest));
    s.Close();
    EXPECT_EQ(s.GetName(name), 0);  // Close keeps the name
    EXPECT_EQ(std::u16string(name), U16(longest));

    TempDir dir2;
    const std::string tooLong = PathOfLength(dir2, 260);
    ASSERT_TRUE(testing_support::FileExists(tooLong));
    EXPECT_EQ(s.Open(U16(tooLong).c_str()), ape::ErrorGeneral);
    EXPECT_EQ(s.GetName(name), 0);
    EXPECT_EQ(std::u16string(name), U16(longest));
}

TEST(FileStreamNames, Utf16NamesReachTheSystemAsUtf8) {
    TempDir dir;
    // e-acute, the euro sign and a character outside the 16-bit range (a surrogate pair).
    const std::string file = dir.file("caf\xc3\xa9-\xe2\x82\xac-\xf0\x9f\x8e\xb5.ape");
    testing_support::WriteFileBytes(file, Bytes{42});
    std::u16string name = U16(dir.file("caf\xc3\xa9-\xe2\x82\xac-"));
    name += u"\U0001F3B5.ape";
    ape::FileStream s;
    ASSERT_EQ(s.Open(name.c_str()), 0);
    unsigned char b = 0;
    std::uint32_t got = 0;
    EXPECT_EQ(s.Read(&b, 1, &got), 0);
    EXPECT_EQ(b, 42);
}

}  // namespace
