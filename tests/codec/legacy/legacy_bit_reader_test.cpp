// The legacy bit reader: raw reads and the checksum form, the value codes, both adaptation
// schemes on hand-made streams (the k of every code spelled out), the buffer sizes and the
// reader chosen by version, and damaged streams: prefixes across and beyond the buffer.
#include "codec/legacy/legacy_bit_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "codec/decode/memory_byte_stream.h"
#include "codec/decode/range_decoder.h"
#include "codec/legacy/legacy_bits.h"

namespace {

using legacy_test::BitStreamWriter;
using stages_test::MemoryByteStream;

// A reader positioned at the start of the bits of `w`.
struct Reader {
    Reader(const BitStreamWriter& w, std::int32_t version, std::int32_t blocksPerFrame = 9216)
        : stream(w.fileBytes()), reader(&stream, version, blocksPerFrame) {
        EXPECT_TRUE(reader.valid());
        EXPECT_EQ(reader.seekTo(0, 0), 0);
    }
    std::vector<std::int32_t> decode(std::int32_t count, std::int32_t frameBytes = 0) {
        std::vector<std::int32_t> values(static_cast<std::size_t>(count), 12345);
        reader.decodeArray(values.data(), count, frameBytes);
        return values;
    }
    MemoryByteStream stream;
    ape::LegacyBitReader reader;
};

TEST(LegacyBitReaderRaw, MethodsOfDecodeRaw) {
    BitStreamWriter w;
    w.bits(0xDEADBEEF, 32);  // method 0
    w.bits(0x5, 3);          // method 2, 3 bits
    w.unary(2);              // method 1 with 30 bits: 001, then b
    w.bits(0x12345678 >> 2, 30);
    w.unary(0);  // a lone one bit and 30 zeros: 0
    w.bits(0, 30);
    w.unary(7);       // method 1 with n = 0: the count alone
    w.bits(0xAB, 8);  // an unknown method reads nothing: this byte is next
    Reader r(w, 3800);
    EXPECT_EQ(r.reader.decodeRaw(0, 0, 0), 0xDEADBEEFU);
    EXPECT_EQ(r.reader.decodeRaw(2, 3, 0), 5U);
    EXPECT_EQ(r.reader.decodeRaw(1, 30, 0), (2U << 30) | (0x12345678U >> 2));
    EXPECT_EQ(r.reader.decodeRaw(1, 30, 0), 0U);
    EXPECT_EQ(r.reader.decodeRaw(1, 0, 0), 7U);
    EXPECT_EQ(r.reader.decodeRaw(3, 8, 0), 0U);
    EXPECT_EQ(r.reader.decodeRaw(2, 8, 0), 0xABU);
    EXPECT_FALSE(r.reader.failed());
}

TEST(LegacyBitReaderRaw, BufferSizesByVersion) {
    const struct {
        std::int32_t version, blocksPerFrame, bytes;
    } cases[] = {
        {3990, 73728, 262144}, {3891, 9216, 262144}, {3890, 9216, 65536},
        {3881, 73728, 65536},  {3880, 9216, 262144},  // 57600 bytes of frame: the minimum
        {3800, 73728, 524288},                        // 460800: the next power of two
        {3800, 41943, 262144},                        // 262143 (truncated): still the minimum
        {3800, 41944, 524288},                        // 262150
    };
    for (const auto& c : cases)
        EXPECT_EQ(ape::LegacyBitReader::BufferBytes(c.version, c.blocksPerFrame), c.bytes)
            << c.version << " " << c.blocksPerFrame;
}

TEST(LegacyBitReaderRaw, TheReaderIsChosenByVersion) {
    MemoryByteStream stream(std::vector<std::uint8_t>(64, 0));
    for (std::int32_t version : {3890, 3899, 3900, 3920}) {
        std::unique_ptr<ape::BitReader> reader(ape::createBitReader(&stream, version, 9216));
        ASSERT_TRUE(reader) << version;
        EXPECT_EQ(dynamic_cast<ape::RangeDecoder*>(reader.get()) != nullptr, version >= 3900);
        EXPECT_EQ(dynamic_cast<ape::LegacyBitReader*>(reader.get()) != nullptr, version < 3900);
    }
    EXPECT_EQ(ape::createBitReader(nullptr, 3800, 9216), nullptr);
}

// Codes 0, 1, 2, 3, 4 are the values 0, 1, -1, 2, -2, in both schemes. Five codes with ten
// low bits each are all that an array of five reads in the window scheme.
TEST(LegacyBitReaderWindow, FirstFiveCodesTakeTenLowBits) {
    const std::uint32_t codes[] = {0, 1, 2, 3, 4};
    for (std::int32_t count : {3, 5}) {
        BitStreamWriter w;
        for (std::int32_t i = 0; i < count; ++i) w.code(codes[i], 10);
        w.bits(0x3C, 8);
        Reader r(w, 3850);
        const std::vector<std::int32_t> expected = {0, 1, -1, 2, -2};
        EXPECT_EQ(r.decode(count),
                  std::vector<std::int32_t>(expected.begin(), expected.begin() + count));
        EXPECT_EQ(r.reader.decodeRaw(2, 8, 0), 0x3CU) << "count " << count;
    }
}

TEST(LegacyBitReaderWindow, KFollowsHalfTheAverageUpToCode63) {
    BitStreamWriter w;
    // Five codes summing to 9: k = bitlen(9 / 10) = 0, so code 5 is a bare prefix.
    for (std::uint32_t c : {1U, 2U, 3U, 2U, 1U}) w.code(c, 10);
    w.code(6, 0);   // s = 15: k = bitlen((15 / 6) / 2) = 1
    w.code(7, 1);   // s = 22: k = bitlen((22 / 7) / 2) = 1
    w.code(40, 1);  // s = 62: k = bitlen((62 / 8) / 2) = 2
    w.code(3, 2);   // s = 65
    Reader r(w, 3320);
    EXPECT_EQ(r.decode(9), (std::vector<std::int32_t>{1, -1, 2, -1, 1, -3, 4, -20, 2}));
}

// With 65 codes the window is full at code 64: k = bitlen(s / 128) of the 64 codes before
// it, and code 0 turns into its value as code 64 enters.
TEST(LegacyBitReaderWindow, FromCode64TheLast64CodesSetK) {
    BitStreamWriter w;
    std::vector<std::int32_t> expected;
    for (int i = 0; i < 5; ++i) {
        w.code(0, 10);
        expected.push_back(0);
    }
    // Codes 5 to 63 are all 1 while k stays 0 (the average stays below 2).
    for (int i = 5; i < 64; ++i) {
        w.code(1, 0);
        expected.push_back(1);
    }
    // s = 59 < 128: k = 0. Code 64 is 900: s becomes 959 (code 0 left the window), so k
    // rises to bitlen(959 / 128) = 3 for code 65.
    w.code(900, 0);
    expected.push_back(-450);
    w.code(13, 3);
    expected.push_back(7);
    Reader r(w, 3600);
    EXPECT_EQ(r.decode(66), expected);
}

// k follows the window sum one step at a time between 64 × 2^k and 128 × 2^k; when a large
// code leaves the window, it falls all the way at once.
TEST(LegacyBitReaderWindow, KFallsAsALargeCodeLeavesTheWindow) {
    BitStreamWriter w;
    for (int i = 0; i < 5; ++i) w.code(0, 10);
    for (int i = 5; i < 64; ++i) w.code(0, 0);
    w.code(1000, 0);  // s = 1000: k rises to 3 (1000 is in 512..1023)
    for (int i = 65; i < 128; ++i) w.code(0, 3);
    w.code(0, 3);  // code 128: code 64 leaves, s = 0, and k falls from 3 to 0
    w.code(5, 0);
    Reader r(w, 3810);
    std::vector<std::int32_t> expected(130, 0);
    expected[64] = -500;
    expected[129] = 3;
    EXPECT_EQ(r.decode(130), expected);
}

TEST(LegacyBitReaderRunningSum, TheSumSetsTheLowBits) {
    // After the reset (k 10, sum 16384) a code of 0 leaves sum 15360, below 16384: k = 9.
    // The next code, 1023 with 9 low bits (prefix 1), makes sum 15360 + 1023 - 960 = 15423:
    // still below 16384, above 8192, so k stays 9 for the third code.
    BitStreamWriter w;
    w.code(0, 10);
    w.code(1023, 9);
    w.code(6, 9);
    Reader r(w, 3860);
    EXPECT_EQ(r.decode(3), (std::vector<std::int32_t>{0, 512, -3}));

    // A code of 1024 keeps the sum at exactly 16384 (the decay rounds: (16384 + 8) >> 4 is
    // 1024): not below the boundary, so k stays 10 for the next code.
    BitStreamWriter keep;
    keep.code(1024, 10);
    keep.code(1025, 10);
    Reader k(keep, 3870);
    EXPECT_EQ(k.decode(2), (std::vector<std::int32_t>{-512, 513}));
}

// Above 3880 a prefix of 16 or more raises k by 4 for every 16 and keeps the rest.
TEST(LegacyBitReaderRunningSum, LongPrefixesEscapeAbove3880) {
    {
        BitStreamWriter w;
        w.zeros(35);
        w.bits(1, 1);
        w.bits(0x2AAAA, 18);  // k = 10 + 8: the value's low bits
        Reader r(w, 3881);
        EXPECT_EQ(
            r.decode(1),
            (std::vector<std::int32_t>{-static_cast<std::int32_t>(((3U << 18) | 0x2AAAAU) >> 1)}));
    }
    {
        BitStreamWriter w;
        w.zeros(35);
        w.bits(1, 1);
        w.bits(0x155, 10);  // no escape at 3880: the prefix is 35, k stays 10
        Reader r(w, 3880);
        EXPECT_EQ(r.decode(1), (std::vector<std::int32_t>{
                                   static_cast<std::int32_t>(((35U << 10) | 0x155U) >> 1) + 1}));
    }
}

TEST(LegacyBitReaderRunningSum, NothingIsDecodedFrom3891) {
    BitStreamWriter w;
    w.code(3, 10);
    Reader r(w, 3891);
    EXPECT_EQ(r.decode(2), (std::vector<std::int32_t>{12345, 12345}));
}

// A prefix that reaches the end of the buffer refills it and goes on in the next data.
TEST(LegacyBitReaderDamage, APrefixAcrossTheBufferEndContinuesAfterARefill) {
    const std::uint32_t bufferBits = 65536 * 8;  // version 3881
    BitStreamWriter w;
    for (std::uint32_t i = 0; i < bufferBits / 32 - 1; ++i) w.bits(i, 32);
    w.bits(0xA5, 8);
    w.unary(100);  // from 24 bits before the end to 77 bits past it
    w.bits(0x5A, 8);
    Reader r(w, 3881);
    for (std::uint32_t i = 0; i < bufferBits / 32 - 1; ++i)
        ASSERT_EQ(r.reader.decodeRaw(0, 0, 0), i);
    EXPECT_EQ(r.reader.decodeRaw(2, 8, 0), 0xA5U);
    EXPECT_EQ(r.reader.decodeRaw(1, 0, 0), 100U);
    EXPECT_EQ(r.reader.decodeRaw(2, 8, 0), 0x5AU);
    EXPECT_FALSE(r.reader.failed());
}

// The window scheme relies on one refill up front, sized from the frame length. A frame
// length that is too small (damaged, or unknown) still never reads past the buffer: the
// code that reaches its end refills it.
TEST(LegacyBitReaderDamage, AWindowArrayPastTheBufferEndStillDecodes) {
    const std::uint32_t bufferWords = 262144 / 4;  // version 3850
    BitStreamWriter w;
    for (std::uint32_t i = 0; i < bufferWords - 2; ++i) w.bits(0, 32);
    // Five codes of 11 bits, then one of 11 bits with k = bitlen(3510 / 10) = 9: the last
    // one crosses the end of the buffer, 64 bits after the start of the array.
    for (std::uint32_t c : {700U, 701U, 702U, 703U, 704U}) w.code(c, 10);
    w.code(600, 9);
    Reader r(w, 3850);
    for (std::uint32_t i = 0; i < bufferWords - 2; ++i) r.reader.decodeRaw(0, 0, 0);
    // A frame length of 1 byte asks for no refill up front.
    EXPECT_EQ(r.decode(6, 1), (std::vector<std::int32_t>{-350, 351, -351, 352, -352, -300}));
    EXPECT_FALSE(r.reader.failed());
}

// Nothing but zeros: no prefix ever ends. The value is marked undecodable once the prefix is
// longer than the whole buffer, and nothing outside the buffer is read (the sanitizers watch).
TEST(LegacyBitReaderDamage, APrefixLongerThanTheBufferFails) {
    for (std::int32_t version : {3850, 3860, 3881}) {
        BitStreamWriter w;
        w.zeros(8 * 70000);
        Reader r(w, version);
        const std::vector<std::int32_t> values = r.decode(1000);
        EXPECT_TRUE(r.reader.failed()) << version;
        EXPECT_EQ(values, std::vector<std::int32_t>(1000, 0)) << version;
        // A jump starts afresh.
        EXPECT_EQ(r.reader.seekTo(0, 0), 0);
        EXPECT_FALSE(r.reader.failed());
    }
}

// The running sum can only leave its table in damaged data: a prefix of 16 × 5 zeros
// raises k from 10 to 30.
TEST(LegacyBitReaderDamage, LowBitsPastTheTableFail) {
    BitStreamWriter w;
    w.zeros(80);
    w.bits(1, 1);
    w.bits(0, 32);
    Reader r(w, 3890);
    EXPECT_EQ(r.decode(3), (std::vector<std::int32_t>{0, 0, 0}));
    EXPECT_TRUE(r.reader.failed());
}

}  // namespace
