// The sample writer: the stereo reconstruction with its rounding toward zero, the refusal of
// 16-bit stereo samples that do not fit, the 8-bit offset form, the 24-bit form, mono, the
// formats that write nothing, and the CRC fed with exactly the bytes written.
#include "codec/decode/sample_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

ape::WaveFormatEx Format(std::uint16_t channels, std::uint16_t bits) {
    ape::WaveFormatEx f{};
    f.wFormatTag = 1;
    f.nChannels = channels;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    return f;
}

std::uint32_t CrcOf(const Bytes& bytes) {
    std::uint32_t crc = 0xFFFFFFFFU;
    for (auto b : bytes) crc = ape::Crc32Update(crc, b);
    return crc;
}

struct Case {
    const char* name;
    std::uint16_t channels, bits;
    std::int32_t x, y;
    Bytes expected;
};

TEST(SampleWriterTest, WritesEachFormat) {
    const Case cases[] = {
        {"16 stereo 0,1", 2, 16, 0, 1, {0x00, 0x00, 0x01, 0x00}},
        // -1 / 2 rounds to 0: x, then x - 1.
        {"16 stereo y -1", 2, 16, 100, -1, {100, 0x00, 99, 0x00}},
        // -3 / 2 is -1: x + 1, then x - 2.
        {"16 stereo y -3", 2, 16, 100, -3, {101, 0x00, 98, 0x00}},
        {"16 stereo negative", 2, 16, -2, 0, {0xFE, 0xFF, 0xFE, 0xFF}},
        {"16 stereo extremes", 2, 16, -1, 65535, {0x00, 0x80, 0xFF, 0x7F}},
        {"8 stereo silence", 2, 8, 0, 0, {128, 128}},
        // first = (x - y/2 + 128) mod 256, second = first + y mod 256; no range check.
        {"8 stereo", 2, 8, 10, -3, {139, 136}},
        {"8 stereo wraps", 2, 8, 200, 100, {(150 + 128) % 256, (22 + 100) % 256}},
        {"24 stereo", 2, 24, 0, -1, {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF}},
        {"24 stereo extremes", 2, 24, 0, -16777215, {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80}},
        {"24 stereo out of range", 2, 24, 8388608, 0, {0x00, 0x00, 0x80, 0x00, 0x00, 0x80}},
        {"8 mono -128", 1, 8, -128, 0, {0}},
        {"8 mono 127", 1, 8, 127, 0, {255}},
        {"8 mono silence", 1, 8, 0, 0, {128}},
        {"16 mono", 1, 16, -2, 0, {0xFE, 0xFF}},
        {"16 mono keeps low bits", 1, 16, 0x12345, 0, {0x45, 0x23}},
        {"24 mono -1", 1, 24, -1, 0, {0xFF, 0xFF, 0xFF}},
        {"24 mono lowest", 1, 24, -8388608, 0, {0x00, 0x00, 0x80}},
        {"24 mono highest", 1, 24, 8388607, 0, {0xFF, 0xFF, 0x7F}},
        {"24 mono small", 1, 24, 0x123456, 0, {0x56, 0x34, 0x12}},
    };
    const ape::SampleWriter writer;
    for (const auto& c : cases) {
        Bytes out(8, 0xAA);
        std::uint32_t crc = 0xFFFFFFFFU;
        EXPECT_TRUE(writer.writeBlock(c.x, c.y, Format(c.channels, c.bits), out.data(), crc))
            << c.name;
        Bytes expected = c.expected;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(expected.size())),
                  expected)
            << c.name;
        // Nothing beyond the block, and the CRC took exactly the written bytes in order.
        for (std::size_t i = expected.size(); i < out.size(); ++i)
            EXPECT_EQ(out[i], 0xAA) << c.name;
        EXPECT_EQ(crc, CrcOf(expected)) << c.name;
    }
}

TEST(SampleWriterTest, Refuses16BitStereoSamplesThatDoNotFit) {
    const struct {
        std::int32_t x, y;
    } cases[] = {{32767, 2}, {-32768, -1},     {40000, 0},           {-40000, 0},
                 {0, 65536}, {2147483647, -2}, {-2147483647 - 1, 1}, {0, -2147483647 - 1}};
    const ape::SampleWriter writer;
    for (const auto& c : cases) {
        Bytes out(4, 0xAA);
        std::uint32_t crc = 0x12345678U;
        EXPECT_FALSE(writer.writeBlock(c.x, c.y, Format(2, 16), out.data(), crc))
            << c.x << "," << c.y;
        EXPECT_EQ(out, Bytes(4, 0xAA));
        EXPECT_EQ(crc, 0x12345678U);
    }
    // The edges themselves fit.
    Bytes out(4);
    std::uint32_t crc = 0;
    EXPECT_TRUE(writer.writeBlock(32767, 0, Format(2, 16), out.data(), crc));
    EXPECT_TRUE(writer.writeBlock(-32767, -1, Format(2, 16), out.data(), crc));
}

TEST(SampleWriterTest, OtherFormatsWriteNothing) {
    const ape::WaveFormatEx formats[] = {Format(2, 12), Format(1, 32), Format(3, 16), Format(0, 16),
                                         Format(6, 24)};
    const ape::SampleWriter writer;
    for (const auto& f : formats) {
        Bytes out(16, 0xAA);
        std::uint32_t crc = 7;
        EXPECT_TRUE(writer.writeBlock(5, 6, f, out.data(), crc));
        EXPECT_EQ(out, Bytes(16, 0xAA));
        EXPECT_EQ(crc, 7U);
    }
}

// A frame of silent 16-bit stereo blocks has the CRC of that many zero bytes; the frame
// decoder's check value is the standard CRC-32 shifted right by one.
TEST(SampleWriterTest, SilentFrameHasTheCrcOfZeros) {
    const ape::SampleWriter writer;
    Bytes out(4);
    std::uint32_t crc = 0xFFFFFFFFU;
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(writer.writeBlock(0, 0, Format(2, 16), out.data(), crc));
    EXPECT_EQ(crc, CrcOf(Bytes(4000, 0)));
    crc = 0xFFFFFFFFU;
    writer.writeBlock(0, 0, Format(2, 16), out.data(), crc);
    EXPECT_EQ(crc ^ 0xFFFFFFFFU, 0x2144DF1CU);  // CRC-32 of four zero bytes
}

}  // namespace
