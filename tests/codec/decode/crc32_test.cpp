// The frame CRC: the standard reflected CRC-32, checked against its well-known check values;
// the CRC of a run of one byte and the table-driven kernel over runs of bytes against
// feeding the bytes one by one. (The vector kernels are checked with the others.)
#include "codec/decode/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Crc32Update only advances the running state, so the standard's start value of all ones and its
// final inversion are applied here. Empty text inverts twice and gives 0.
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
    // Zero bytes still change the CRC because the state starts as all ones, so runs of different
    // length give different values.
    EXPECT_EQ(Crc32(std::string(1, '\0')), 0xD202EF8DU);
    EXPECT_EQ(Crc32(std::string(4, '\0')), 0x2144DF1CU);
}

TEST(Crc32Test, ARunOfOneByteEqualsFeedingItByteByByte) {
    const std::uint64_t counts[] = {0, 1, 2, 255, 256, 257, 1000, 4096 * 6 + 3, 1000003};
    for (const std::uint8_t byte : {0x00, 0x80, 0xFF, 0x5A}) {
        // The start values are raw states, with no inversion on either side, so a run may continue
        // a CRC already under way. A count of 0 must return the start unchanged.
        for (const std::uint32_t start : {0xFFFFFFFFU, 0U, 0x12345678U}) {
            for (const std::uint64_t count : counts) {
                std::uint32_t expected = start;
                for (std::uint64_t i = 0; i < count; ++i)
                    expected = ape::Crc32Update(expected, byte);
                EXPECT_EQ(ape::Crc32Repeat(start, byte, count), expected)
                    << "byte " << int{byte} << ", count " << count << ", start " << start;
            }
        }
    }
}

TEST(Crc32Test, EightBytesAStepEqualsFeedingByteByByte) {
    // The fixed seed gives the same bytes on each run, so a mismatch can be reproduced.
    std::mt19937 random(9);
    std::vector<unsigned char> bytes(1100);
    for (auto& b : bytes) b = static_cast<unsigned char>(random());
    // Eight offsets and every size up to 40 cover each alignment and each remainder that steps of
    // eight bytes can leave. Larger sizes go up by 97, so 40 is followed by 137, and the last is
    // 1010; the loop condition keeps offset plus size inside the buffer.
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::size_t size = 0; size + offset <= bytes.size(); size += size < 40 ? 1 : 97) {
            std::uint32_t expected = 0xFFFFFFFFU;
            for (std::size_t i = 0; i < size; ++i)
                expected = ape::Crc32Update(expected, bytes[offset + i]);
            ASSERT_EQ(ape::Crc32Bytes_c(0xFFFFFFFFU, bytes.data() + offset, size), expected)
                << "offset " << offset << ", size " << size;
        }
    }
    // The kernel also returns the raw state, so the final inversion is done here before comparing.
    const std::string check = "123456789";
    EXPECT_EQ(ape::Crc32Bytes_c(0xFFFFFFFFU, reinterpret_cast<const unsigned char*>(check.data()),
                                check.size()) ^
                  0xFFFFFFFFU,
              0xCBF43926U);
}

}  // namespace
