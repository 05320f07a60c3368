// The bit-reader base: creation, the word and bit order, reads across words and refills,
// positioning with short and failed reads, and reads that damaged positions push past the
// buffer (the sanitizers check that nothing outside it is touched).
#include "codec/decode/bit_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec/decode/memory_byte_stream.h"

namespace {

using stages_test::MemoryByteStream;
using Bytes = std::vector<std::uint8_t>;

// The base reader with its buffer size visible.
class ProbeReader final : public ape::BitReader {
public:
    std::int32_t words() const { return wordCount; }
    std::int32_t bytes() const { return byteCount; }
    std::uint32_t bits() const { return bitCount; }
    // The range decoder's refill: one consumed word stays, so that the position may step back.
    void refillKeepingOne() { refillKeeping(1); }
    void stepBack(std::uint32_t n) { bitPosition -= n; }
    // The codings are the derived readers' (their own tests); these cases read raw bits only.
    std::int32_t decodeArray(std::int32_t*, std::int32_t, std::int32_t) override { return 0; }
    std::uint32_t decodeRaw(std::int32_t, std::int32_t, std::int32_t) override { return 0; }
};

Bytes Counting(std::size_t n) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
    return bytes;
}

TEST(BitReaderTest, CreateChecksItsArguments) {
    MemoryByteStream stream(Bytes(8, 0));
    ProbeReader reader;
    EXPECT_EQ(reader.create(nullptr, 16, 3990), ape::ErrorBadArgument);
    EXPECT_EQ(reader.create(&stream, 0, 3990), ape::ErrorBadArgument);
    EXPECT_EQ(reader.create(&stream, -4, 3990), ape::ErrorBadArgument);
    EXPECT_FALSE(reader.valid());
    // A size that is not a whole number of words is rounded down: 6 bytes make one word.
    EXPECT_EQ(reader.create(&stream, 6, 3990), 0);
    EXPECT_EQ(reader.words(), 1);
    EXPECT_EQ(reader.bytes(), 4);
    EXPECT_EQ(reader.bits(), 32U);
    EXPECT_EQ(reader.position(), 0U);
}

// Words are little-endian and consumed from their top bit: file bytes 01 02 03 04 come out
// as 04, 03, 02, 01.
TEST(BitReaderTest, BytesOfAWordComeOutHighestFirst) {
    MemoryByteStream stream(Counting(8));
    ProbeReader reader;
    ASSERT_EQ(reader.create(&stream, 16, 3990), 0);
    ASSERT_EQ(reader.seekTo(0, 0), 0);
    EXPECT_EQ(reader.readBits(8), 4U);
    EXPECT_EQ(reader.readBits(8), 3U);
    EXPECT_EQ(reader.readBits(4), 0U);
    EXPECT_EQ(reader.readBits(4), 2U);
    EXPECT_EQ(reader.readBits(8), 1U);
    EXPECT_EQ(reader.readBits(8), 8U);  // first byte of the next word, at the word boundary
}

TEST(BitReaderTest, ReadsCombineNeighbouringWords) {
    const struct {
        std::uint32_t skip, n, expected;
    } cases[] = {
        {8, 32, 0x03020108U},  // low 24 bits of word 0 with the top 8 of word 1
        {0, 32, 0x04030201U},  // a whole word
        {31, 2, 0x00000002U},  // bit 0 of word 0 (1), then the top bit of word 1 (0)
        {4, 28, 0x04030201U & 0x0FFFFFFFU},
        {20, 24, 0x00201080U},  // low 12 bits of word 0 (0x201), top 12 of word 1 (0x080)
    };
    for (const auto& c : cases) {
        MemoryByteStream stream(Counting(16));
        ProbeReader reader;
        ASSERT_EQ(reader.create(&stream, 16, 3990), 0);
        ASSERT_EQ(reader.seekTo(0, c.skip), 0);
        EXPECT_EQ(reader.readBits(c.n), c.expected) << c.skip << "+" << c.n;
        EXPECT_EQ(reader.position(), c.skip + c.n);
    }
}

// A two-word window over twelve bytes: reading past the window refills it from the file,
// and the end of the file reads as zeros, never as data left from an earlier fill.
TEST(BitReaderTest, RefillsContinueTheFileAndZeroTheTail) {
    MemoryByteStream stream(Counting(12));
    ProbeReader reader;
    ASSERT_EQ(reader.create(&stream, 8, 3990), 0);
    ASSERT_EQ(reader.seekTo(0, 0), 0);
    EXPECT_EQ(reader.readBits(32), 0x04030201U);
    EXPECT_EQ(reader.readBits(32), 0x08070605U);
    EXPECT_EQ(reader.readBits(32), 0x0C0B0A09U);
    EXPECT_EQ(reader.readBits(32), 0U);
    EXPECT_EQ(reader.readBits(32), 0U);
}

TEST(BitReaderTest, ExplicitRefillMovesTheUnreadTailToTheFront) {
    MemoryByteStream stream(Counting(24));
    ProbeReader reader;
    ASSERT_EQ(reader.create(&stream, 16, 3990), 0);
    ASSERT_EQ(reader.seekTo(0, 0), 0);
    reader.readBits(32);
    reader.readBits(32);
    reader.readBits(8);
    EXPECT_EQ(reader.refill(), 0);
    EXPECT_EQ(reader.position(), 8U);
    EXPECT_EQ(reader.readBits(24), 0x0B0A09U);
    EXPECT_EQ(reader.readBits(32), 0x100F0E0DU);
    EXPECT_EQ(reader.readBits(32), 0x14131211U);
    EXPECT_EQ(reader.readBits(32), 0x18171615U);
}

// A refill that keeps the word before the current one: the next frame may start up to 16
// bits before the point where the range decoder stopped, even right after a refill.
TEST(BitReaderTest, RefillCanKeepTheWordBeforeThePosition) {
    MemoryByteStream stream(Counting(24));
    ProbeReader reader;
    ASSERT_EQ(reader.create(&stream, 16, 3990), 0);
    ASSERT_EQ(reader.seekTo(0, 0), 0);
    for (int i = 0; i < 3; ++i) reader.readBits(32);
    reader.refillKeepingOne();
    EXPECT_EQ(reader.position(), 32U);
    reader.stepBack(16);
    EXPECT_EQ(reader.readBits(32), 0x0A09100FU);  // the low half of word 2, the top of word 3
    // Only the kept word lies before the position: nothing moves.
    reader.stepBack(16);
    reader.refillKeepingOne();
    EXPECT_EQ(reader.position(), 32U);
    EXPECT_EQ(reader.readBits(16), 0x100FU);
}

// A short read at the end of the file leaves zeros in the window, so what follows the file's
// last bytes is the same whatever the window held before.
TEST(BitReaderTest, SeekNearTheEndZeroesTheUnreadTail) {
    MemoryByteStream stream(Counting(16));
    ProbeReader reader;
    ASSERT_EQ(reader.create(&stream, 16, 3990), 0);
    ASSERT_EQ(reader.seekTo(0, 0), 0);
    ASSERT_EQ(reader.seekTo(14, 0), 0);
    EXPECT_EQ(reader.readBits(32), 0x0000100FU);  // bytes 0F 10, then zeros
    EXPECT_EQ(reader.readBits(32), 0U);
}

TEST(BitReaderTest, SeekReportsStreamFailures) {
    MemoryByteStream stream(Counting(16));
    ProbeReader reader;
    ASSERT_EQ(reader.create(&stream, 16, 3990), 0);
    stream.failReads = true;
    EXPECT_EQ(reader.seekTo(0, 0), ape::ErrorRead);
    stream.failReads = false;
    stream.failSeeks = true;
    EXPECT_EQ(reader.seekTo(4, 0), ape::ErrorRead);
    // -1 keeps the stream where it is: no seek is made, so the failing seek does not matter.
    EXPECT_EQ(reader.seekTo(-1, 0), 0);
    ProbeReader uncreated;
    EXPECT_EQ(uncreated.seekTo(0, 0), ape::ErrorRead);
}

TEST(BitReaderTest, AlignToByteRoundsUp) {
    MemoryByteStream stream(Counting(16));
    ProbeReader reader;
    ASSERT_EQ(reader.create(&stream, 16, 3990), 0);
    ASSERT_EQ(reader.seekTo(0, 0), 0);
    EXPECT_EQ(reader.alignToByte(), 0U);
    reader.readBits(3);
    EXPECT_EQ(reader.alignToByte(), 8U);
    EXPECT_EQ(reader.alignToByte(), 8U);
}

// A one-word window cannot hold a read that crosses a word; bits beyond it read as zero.
TEST(BitReaderTest, ReadsNeverLeaveATinyWindow) {
    MemoryByteStream stream(Counting(16));
    ProbeReader reader;
    ASSERT_EQ(reader.create(&stream, 4, 3990), 0);
    ASSERT_EQ(reader.seekTo(0, 24), 0);
    EXPECT_EQ(reader.readBits(16), 0x0100U);
    for (int i = 0; i < 10; ++i) reader.readBits(32);
    // A damaged position far beyond the window: the refill skips ahead in the file.
    ASSERT_EQ(reader.seekTo(0, 8U * 4096U), 0);
    reader.readBits(32);
    ProbeReader uncreated;
    EXPECT_EQ(uncreated.readBits(32), 0U);
    EXPECT_EQ(uncreated.refill(), 0);
}

}  // namespace
