// The stream over bytes in memory: reads stop at the end as a file's do, positions stay where
// a file's would, and everything that would change the bytes fails.
#include "codec/io/memory_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(MemoryStream, ReadsStopAtTheEnd) {
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4};
    ape::MemoryStream stream(bytes.data(), bytes.size());
    EXPECT_EQ(stream.GetSize(), 4);
    std::uint8_t buffer[10] = {};
    std::uint32_t got = 99;
    EXPECT_EQ(stream.Read(buffer, 3, &got), 0);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(stream.Read(buffer, 10, &got), 0);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(stream.Read(buffer, 10, &got), 0);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(stream.Read(buffer, -5, &got), 0);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(stream.Read(nullptr, 1, &got), 1000);
}

TEST(MemoryStream, SeeksAsOnAFile) {
    const std::vector<std::uint8_t> bytes(100, 7);
    ape::MemoryStream stream(bytes.data(), bytes.size());
    stream.Seek(10, ape::SeekBegin);
    EXPECT_EQ(stream.GetPosition(), 10);
    stream.Seek(-4, ape::SeekCurrent);
    EXPECT_EQ(stream.GetPosition(), 6);
    stream.Seek(-30, ape::SeekEnd);
    EXPECT_EQ(stream.GetPosition(), 70);
    // Beyond the end is a position (reads there deliver nothing); before the start is none.
    stream.Seek(500, ape::SeekBegin);
    EXPECT_EQ(stream.GetPosition(), 500);
    std::uint8_t b = 0;
    std::uint32_t got = 9;
    EXPECT_EQ(stream.Read(&b, 1, &got), 0);
    EXPECT_EQ(got, 0u);
    stream.Seek(-501, ape::SeekCurrent);
    EXPECT_EQ(stream.GetPosition(), 500);
    // Positions are 64-bit: 4 GiB on is a position too; past 63 bits none is.
    stream.Seek(std::int64_t{1} << 32, ape::SeekCurrent);
    EXPECT_EQ(stream.GetPosition(), (std::int64_t{1} << 32) + 500);
    stream.Seek(INT64_MAX, ape::SeekCurrent);
    EXPECT_EQ(stream.GetPosition(), (std::int64_t{1} << 32) + 500);
    stream.Seek(INT64_MIN, ape::SeekEnd);
    EXPECT_EQ(stream.GetPosition(), (std::int64_t{1} << 32) + 500);
    stream.Seek(500, ape::SeekBegin);
    stream.Seek(0, 7);
    EXPECT_EQ(stream.GetPosition(), 500);
}

TEST(MemoryStream, SizeAndEmptyName) {
    const std::vector<std::uint8_t> bytes(8, 1);
    ape::MemoryStream stream(bytes.data(), bytes.size());
    EXPECT_EQ(stream.GetSize(), 8);
    char16_t name[4] = {u'x'};
    EXPECT_EQ(stream.GetName(name), 0);
    EXPECT_EQ(name[0], 0);
    ape::MemoryStream empty(nullptr, 50);
    EXPECT_EQ(empty.GetSize(), 0);
}

}  // namespace
