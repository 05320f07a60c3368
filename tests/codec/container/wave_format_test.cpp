// FillWaveFormatEx and FillWaveHeader: the PCM description and the 44-byte RIFF/WAVE header,
// byte for byte.
#include "codec/container/wave_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Builds the value byte by byte, so neither the host's byte order nor the alignment of p matters.
// The top byte is cast first because it would otherwise be shifted as a signed int, where 0x80 <<
// 24 does not fit.
std::uint32_t U32At(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint32_t U16At(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}

TEST(WaveFormat, FillsThePcmDescription) {
    struct Case {
        std::int32_t rate, bits, channels;
        std::uint16_t align;
        std::uint32_t bytesPerSecond;
    };
    // In the last case 0x10010 bits become 16 and 0x10002 channels become 2, and the block size
    // comes from these cut values: 2 * 16 / 8 = 4. The uncut ones would leave 0x4004 in the field.
    // The rate -1 becomes 0xFFFFFFFF, and times 4 it wraps to 0xFFFFFFFC.
    const Case cases[] = {
        {44100, 16, 2, 4, 176400},
        {8000, 8, 1, 1, 8000},
        {96000, 24, 2, 6, 576000},
        // Out-of-range values are cut to the fields' widths, never trapped.
        {-1, 0x10010, 0x10002, 4, 0xFFFFFFFCu},
    };
    for (const Case& c : cases) {
        ape::WaveFormatEx f;
        // The fill pattern makes a field that the call leaves unwritten show up as a wrong value.
        std::memset(&f, 0xEE, sizeof f);
        EXPECT_EQ(ape::FillWaveFormatEx(&f, c.rate, c.bits, c.channels), 0);
        EXPECT_EQ(f.wFormatTag, 1);
        EXPECT_EQ(f.nChannels, static_cast<std::uint16_t>(c.channels));
        EXPECT_EQ(f.nSamplesPerSec, static_cast<std::uint32_t>(c.rate));
        EXPECT_EQ(f.wBitsPerSample, static_cast<std::uint16_t>(c.bits));
        EXPECT_EQ(f.nBlockAlign, c.align);
        EXPECT_EQ(f.nAvgBytesPerSec, c.bytesPerSecond);
        EXPECT_EQ(f.cbSize, 0);
    }
    EXPECT_EQ(ape::FillWaveFormatEx(nullptr, 44100, 16, 2), -1);
}

TEST(WaveFormat, WritesTheRiffHeader) {
    ape::WaveFormatEx f;
    ape::FillWaveFormatEx(&f, 44100, 16, 2);
    for (const std::int32_t trailing : {0, 20}) {
        unsigned char h[44];
        std::memset(h, 0xEE, sizeof h);
        EXPECT_EQ(ape::FillWaveHeader(h, 1000, &f, trailing), 0);
        EXPECT_EQ(std::memcmp(h, "RIFF", 4), 0);
        // The RIFF size counts what follows its own field: 44 - 8 = 36 header bytes, the data and
        // the trailing bytes, so 1036 and 1056 here. The data size further down stays 1000 in both
        // rounds.
        EXPECT_EQ(U32At(h + 4), 1000u + 36 + static_cast<std::uint32_t>(trailing));
        EXPECT_EQ(std::memcmp(h + 8, "WAVEfmt ", 8), 0);
        EXPECT_EQ(U32At(h + 16), 16u);
        EXPECT_EQ(U16At(h + 20), 1u);
        EXPECT_EQ(U16At(h + 22), 2u);
        EXPECT_EQ(U32At(h + 24), 44100u);
        EXPECT_EQ(U32At(h + 28), 176400u);
        EXPECT_EQ(U16At(h + 32), 4u);
        EXPECT_EQ(U16At(h + 34), 16u);
        EXPECT_EQ(std::memcmp(h + 36, "data", 4), 0);
        EXPECT_EQ(U32At(h + 40), 1000u);
    }
    unsigned char h[44];
    EXPECT_EQ(ape::FillWaveHeader(h, -1, &f, 0x7FFFFFFF), 0);  // sizes wrap, never trap
    // The data size -1 is 0xFFFFFFFF unsigned, so adding 36 wraps to 35, and the sum is
    // 0x80000022.
    EXPECT_EQ(U32At(h + 4), 0x7FFFFFFFu + 35u);
    EXPECT_EQ(ape::FillWaveHeader(nullptr, 0, &f, 0), -1);
    EXPECT_EQ(ape::FillWaveHeader(h, 0, nullptr, 0), -1);
}

}  // namespace
