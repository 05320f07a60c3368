// The frame CRC: the standard reflected CRC-32, checked against its well-known check values.
#include "codec/decode/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

std::uint32_t Crc32(const std::string& text) {
    std::uint32_t crc = 0xFFFFFFFFU;
    for (unsigned char c : text) crc = ape::Crc32Update(crc, c);
    return crc ^ 0xFFFFFFFFU;
}

TEST(Crc32Test, MatchesTheStandardCheckValues) {
    EXPECT_EQ(ape::Crc32Table[0], 0U);
    EXPECT_EQ(ape::Crc32Table[1], 0x77073096U);
    EXPECT_EQ(ape::Crc32Table[255], 0x2D02EF8DU);
    EXPECT_EQ(Crc32(""), 0U);
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926U);
    EXPECT_EQ(Crc32(std::string(1, '\0')), 0xD202EF8DU);
    EXPECT_EQ(Crc32(std::string(4, '\0')), 0x2144DF1CU);
}

}  // namespace
