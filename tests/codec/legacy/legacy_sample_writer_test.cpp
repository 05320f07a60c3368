// The PCM bytes of legacy frames, format by format with hand-worked blocks (no range check for
// 16 bits, the 8-bit forms either side of 3830, mono of other sizes as 16 bits), their CRC
// against a plain bitwise CRC-32, and the magnitude checksum with its wrap.
#include "codec/legacy/legacy_sample_writer.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Values = std::vector<std::int32_t>;

// The standard CRC-32, a bit at a time.
std::uint32_t BitwiseCrc32(const Bytes& bytes) {
    std::uint32_t crc = 0xFFFFFFFFU;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    return crc ^ 0xFFFFFFFFU;
}

ape::WaveFormatEx Format(int channels, int bits) {
    ape::WaveFormatEx f{};
    f.nChannels = static_cast<std::uint16_t>(channels);
    f.wBitsPerSample = static_cast<std::uint16_t>(bits);
    return f;
}

TEST(LegacySampleWriter, BlocksOfEveryForm) {
    const struct {
        const char* what;
        int channels, bits, version;
        Values x, y;
        Bytes expected;
    } cases[] = {
        // p = x - y / 2 (toward zero), q = p + y; the low 16 bits, with no range check.
        {"16-bit stereo",
         2,
         16,
         3900,
         {0, 5, 5, 40000},
         {1, -1, -3, 0},
         {0, 0, 1, 0, 5, 0, 4, 0, 6, 0, 3, 0, 0x40, 0x9C, 0x40, 0x9C}},
        {"16-bit stereo, large",
         2,
         16,
         3800,
         {-32768, 70000},
         {-2, 0},
         {0x01, 0x80, 0xFF, 0x7F, 0x70, 0x11, 0x70, 0x11}},
        // First byte p + 128 (from 3831) or p alone (up to 3830), second byte first + y.
        {"8-bit stereo, 3831", 2, 8, 3831, {0, 5, -1}, {0, 2, 300}, {128, 128, 132, 134, 233, 21}},
        {"8-bit stereo, 3830", 2, 8, 3830, {0, 5, -1}, {0, 2, 300}, {0, 0, 4, 6, 105, 149}},
        {"24-bit stereo",
         2,
         24,
         3900,
         {-1, 8388607},
         {0, 0},
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0x7F}},
        {"8-bit mono, 3840", 1, 8, 3840, {5, -128, 127}, {}, {133, 0, 255}},
        {"8-bit mono, 3830", 1, 8, 3830, {5, -128, 127, 300}, {}, {5, 128, 127, 44}},
        {"16-bit mono", 1, 16, 3900, {40000, -2}, {}, {0x40, 0x9C, 0xFE, 0xFF}},
        {"24-bit mono", 1, 24, 3900, {-8388608, 1}, {}, {0x00, 0x00, 0x80, 0x01, 0x00, 0x00}},
        {"12-bit mono is written as 16", 1, 12, 3900, {0x1234}, {}, {0x34, 0x12}},
        {"12-bit stereo writes nothing", 2, 12, 3900, {1}, {1}, {}},
        {"three channels write nothing", 3, 16, 3900, {1}, {1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out(c.expected.size() + 8, 0xAA);
        const std::uint32_t crc = ape::writeLegacyFrame(
            c.x.data(), c.y.empty() ? nullptr : c.y.data(), static_cast<std::int32_t>(c.x.size()),
            Format(c.channels, c.bits), out.data(), c.version);
        EXPECT_TRUE(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(
                                                         c.expected.size())) == c.expected);
        EXPECT_TRUE(Bytes(out.begin() + static_cast<std::ptrdiff_t>(c.expected.size()),
                          out.end()) == Bytes(8, 0xAA));
        EXPECT_EQ(crc, BitwiseCrc32(c.expected));
    }
}

TEST(LegacySampleWriter, SilentFramesAndTheirCrc) {
    const Values zeros(1000, 0);
    Bytes out(4000);
    EXPECT_EQ(
        ape::writeLegacyFrame(zeros.data(), zeros.data(), 1000, Format(2, 16), out.data(), 3900),
        BitwiseCrc32(Bytes(4000, 0)));
    EXPECT_TRUE(out == Bytes(4000, 0));
}

TEST(LegacySampleWriter, TheChecksumSumsMagnitudes) {
    // Stereo: x = 10, y = -3 gives p = 11, q = 8; x = -5, y = 4 gives p = -7, q = -3.
    const Values x = {10, -5};
    const Values y = {-3, 4};
    EXPECT_EQ(ape::legacyChecksum(x.data(), y.data(), 2, 2), 29u);
    const Values mono = {3, -4, 0};
    EXPECT_EQ(ape::legacyChecksum(mono.data(), nullptr, 1, 3), 7u);
    // The sum wraps in 32 bits: |INT_MIN| is 2^31.
    const Values extreme = {INT_MIN, INT_MIN, 1};
    EXPECT_EQ(ape::legacyChecksum(extreme.data(), nullptr, 1, 1), 0x80000000u);
    EXPECT_EQ(ape::legacyChecksum(extreme.data(), nullptr, 1, 3), 1u);
}

}  // namespace
