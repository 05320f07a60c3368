// ApeHeaderReader on headers built byte by byte: the signature search behind ID3v2 tags and
// junk with its window edge, both layouts with their tables and lengths, the derived fields,
// and the headers whose sizes the file cannot back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "codec/container/ape_header_reader.h"
#include "codec/io/file_stream.h"
#include "header_bytes.h"
#include "support/test_files.h"

namespace {

using header_bytes::Append;
using header_bytes::Bytes;
using testing_support::TempDir;
using testing_support::U16;

// A file of `bytes` in a temporary folder, opened as a FileStream.
class StreamOn {
public:
    // The result of Open is checked with EXPECT because the fatal ASSERT macros return from the
    // function and cannot be used in a constructor.
    explicit StreamOn(const Bytes& bytes) {
        testing_support::WriteFileBytes(m_dir.file("f.ape"), bytes);
        EXPECT_EQ(m_stream.Open(U16(m_dir.file("f.ape")).c_str()), 0);
    }
    ape::FileStream* get() { return &m_stream; }

private:
    // Declared before the stream, so it is destroyed after it: the file is closed before its
    // folder goes.
    TempDir m_dir;
    ape::FileStream m_stream;
};

Bytes Signature() {
    return {'M', 'A', 'C', ' '};
}
// Zero bytes are kept apart from Junk because the search treats them differently behind an ID3v2
// tag, where they may be padding.
Bytes Zeros(std::size_t n) {
    return Bytes(n, 0);
}
// 0xA5 is neither zero nor a byte of the signature, so junk cannot pass for padding or for the
// start of a match.
Bytes Junk(std::size_t n) {
    return Bytes(n, 0xA5);
}

// Joins the parts without gaps, so the offset expected for a signature is the sum of the sizes in
// front of it.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) Append(&out, part);
    return out;
}

// The search runs in two ways. With 0 it reports the offset and puts the stream back where it was,
// with 1 it leaves the stream on the signature it found.
TEST(LocateSignature, FindsTheSignatureBehindTagsAndJunk) {
    using header_bytes::Id3v2Header;
    struct Case {
        const char* what;
        Bytes file;
        // Counted from the start of the file, including any ID3v2 tag; -1 when there is no
        // signature.
        std::int32_t expected;
    };
    // An ID3v2 tag takes 10 bytes plus its body, and 10 more with a footer: 10 + 257 + 3 zeros =
    // 270, and 10 + 257 + 10 = 277. A size of 0x80 is stored as the 7-bit groups 0, 0, 1, 0,
    // giving 10 + 128 = 0x8A. The window is counted from the end of the tag, and its last offset
    // is still searched: a signature at exactly kSignatureSearchWindow is found, one byte later it
    // is not.
    const Case cases[] = {
        {"at the start", Cat({Signature(), Zeros(40)}), 0},
        {"behind junk", Cat({Junk(1000), Signature(), Zeros(40)}), 1000},
        {"behind an ID3v2 tag and its zero padding",
         Cat({Id3v2Header(257, false), Junk(257), Zeros(3), Signature(), Zeros(8)}), 270},
        {"ID3v2 with a footer: the search starts behind it",
         Cat({Id3v2Header(257, true), Junk(267), Signature(), Zeros(8)}), 277},
        {"ID3v2 with a footer: zero bytes are searched through",
         Cat({Id3v2Header(257, true), Junk(267), Zeros(5), Signature(), Zeros(8)}), 282},
        {"a signature inside the ID3v2 tag is not seen",
         Cat({Id3v2Header(20, false), Signature(), Junk(16), Junk(9), Signature()}), 39},
        {"ID3v2 size bytes count seven bits each",
         Cat({Id3v2Header(0x80, false), Junk(0x80), Signature()}), 0x8A},
        {"the window starts behind the ID3v2 tag",
         Cat({Id3v2Header(10, false), Junk(10), Junk(ape::kSignatureSearchWindow), Signature()}),
         20 + ape::kSignatureSearchWindow},
        {"last candidate of the window",
         Cat({Junk(ape::kSignatureSearchWindow), Signature(), Zeros(4)}),
         ape::kSignatureSearchWindow},
        {"one byte beyond the window", Cat({Junk(ape::kSignatureSearchWindow + 1), Signature()}),
         -1},
        {"no signature at all", Junk(5000), -1},
        {"a file shorter than a signature", Bytes{'M', 'A', 'C'}, -1},
        {"an empty file", Bytes{}, -1},
        {"a signature cut by the end of the file", Cat({Junk(100), Bytes{'M', 'A', 'C'}}), -1},
        {"an ID3v2 tag longer than the file", Cat({Id3v2Header(5000, false), Signature()}), -1},
        {"only zeros after an ID3v2 tag", Cat({Id3v2Header(0, false), Zeros(100)}), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamOn stream(c.file);
        ape::ApeHeaderReader reader(stream.get());
        // Any position but 0 would do. It shows that the search starts from the beginning of the
        // file wherever the stream stands, and that the first call restores the position. For the
        // shortest files it lies at or past the end, which must not matter either.
        stream.get()->Seek(3, ape::SeekBegin);
        EXPECT_EQ(reader.LocateSignature(0), c.expected);
        EXPECT_EQ(stream.get()->GetPosition(), 3);
        EXPECT_EQ(reader.LocateSignature(1), c.expected);
        // Where the stream stands after a failed search with 1 is left open, so callers should not
        // rely on it.
        if (c.expected >= 0) {
            EXPECT_EQ(stream.get()->GetPosition(), c.expected);
        }
    }
}

// The derived values follow from the fields set here: 2 * 73728 + 10000 = 157456 blocks, times 4
// bytes = 629824. At 44100 Hz that lasts 3570.4 ms, cut to 3570. The averages are cut as well:
// 1000000 * 8 / 3570 gives 2240 kbit/s and 44100 * 4 * 8 / 1000 gives 1411.
TEST(ParseHeaders, CurrentLayoutGivesTheWorkedExample) {
    header_bytes::Current h;
    h.totalFrames = 3;
    h.blocksPerFrame = 73728;
    h.finalFrameBlocks = 10000;
    h.seekTable = {100, 200, 300};
    Bytes file = h.bytes();
    // The file is filled up to a round size because the average bitrate is taken from the whole
    // file's length.
    file.resize(1000000, 0x11);
    StreamOn stream(file);
    ape::ApeFileInfo info{};
    ASSERT_EQ(ape::ApeHeaderReader(stream.get()).ParseHeaders(&info), 0);
    EXPECT_EQ(info.version, 3990);
    EXPECT_EQ(info.compressionLevel, 2000);
    EXPECT_EQ(info.formatFlags, 0x20);
    EXPECT_EQ(info.totalBlocks, 157456);
    EXPECT_EQ(info.bytesPerSample, 2);
    EXPECT_EQ(info.blockAlign, 4);
    EXPECT_EQ(info.wavDataBytes, 629824);
    // The size is 44 even though no header is stored, so a caller has to look at wavHeaderData and
    // not at the size to know whether there are bytes to copy.
    EXPECT_EQ(info.wavHeaderBytes, 44);
    EXPECT_EQ(info.wavTotalBytes, 629824 + 44);
    EXPECT_EQ(info.apeTotalBytes, 1000000);
    EXPECT_EQ(info.lengthMs, 3570);
    EXPECT_EQ(info.averageBitrate, 2240);
    EXPECT_EQ(info.decompressedBitrate, 1411);
    EXPECT_EQ(info.signatureOffset, 0);
    ASSERT_EQ(info.seekTableElements, 3);
    EXPECT_EQ(info.seekTable[0], 100u);
    EXPECT_EQ(info.seekTable[2], 300u);
    EXPECT_FALSE(info.wavHeaderData);  // synthesised: nothing stored or read
    EXPECT_FALSE(info.seekBitTable);
    // Present for the current layout alone; the old layout leaves it empty, as a later test
    // checks.
    ASSERT_TRUE(info.descriptor);
    EXPECT_EQ(info.descriptor->descriptorBytes, 52);
    // The stream is left behind the last table read.
    EXPECT_EQ(stream.get()->GetPosition(), 52 + 24 + 12);
}

// The reader has to step over the descriptor and header by the lengths they state, not by 52 and
// 24. With 7 and 9 extra bytes behind 33 bytes of junk the seek table starts at 33 + 59 + 33 =
// 125, and fixed sizes would read it 16 bytes too early.
TEST(ParseHeaders, CurrentLayoutFollowsTheLengthsItNames) {
    struct Case {
        const char* what;
        std::uint32_t descriptorExtra, headerExtra;
        std::int64_t seekTableBytes;
        std::uint32_t flags;
        std::int32_t expectedElements;
    };
    const Case cases[] = {
        {"plain", 0, 0, header_bytes::kActual, 0, 3},
        {"a longer descriptor", 12, 0, header_bytes::kActual, 0, 3},
        {"a longer header", 0, 8, header_bytes::kActual, 0, 3},
        {"both longer", 7, 9, header_bytes::kActual, 0, 3},
        {"a seek table length not a multiple of 4", 0, 0, 11, 0, 2},
        {"synthesised header", 0, 0, header_bytes::kActual, 0x20, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        header_bytes::Current h;
        h.descriptorExtra = c.descriptorExtra;
        h.headerExtra = c.headerExtra;
        h.seekTableBytes = c.seekTableBytes;
        h.formatFlags = c.flags;
        h.totalFrames = 3;
        // All twelve bytes differ, so a wrong start or byte order changes the values read.
        h.seekTable = {0x01020304, 0x05060708, 0x0A0B0C0D};
        h.storedWavHeader = Bytes{'R', 'I', 'F', 'F', 1, 2, 3, 4, 5, 6};
        const Bytes file = Cat({Junk(33), h.bytes(), Junk(200)});
        StreamOn stream(file);
        ape::ApeFileInfo info{};
        ASSERT_EQ(ape::ApeHeaderReader(stream.get()).ParseHeaders(&info), 0);
        EXPECT_EQ(info.signatureOffset, 33);
        EXPECT_EQ(info.compressionLevel, 2000);
        EXPECT_EQ(info.totalFrames, 3);
        EXPECT_EQ(info.sampleRate, 44100);
        ASSERT_EQ(info.seekTableElements, c.expectedElements);
        EXPECT_EQ(info.seekTable[0], 0x01020304u);
        EXPECT_EQ(info.seekTable[1], 0x05060708u);
        // With flag 0x20 the stored header is ignored: the size becomes 44 and no bytes are kept.
        if (c.flags & 0x20) {
            EXPECT_EQ(info.wavHeaderBytes, 44);
            EXPECT_FALSE(info.wavHeaderData);
        } else if (c.expectedElements == 3) {
            ASSERT_EQ(info.wavHeaderBytes, 10);
            ASSERT_TRUE(info.wavHeaderData);
            EXPECT_EQ(Bytes(info.wavHeaderData.get(), info.wavHeaderData.get() + 10),
                      h.storedWavHeader);
        } else {
            // A length of 11 gives 11 / 4 = 2 whole entries. The third, 0x0A0B0C0D, is in the file
            // with its low byte first, so 0x0D is what stands right behind the two.
            ASSERT_TRUE(info.wavHeaderData);
            // Two entries are read for 11 bytes; the stored header is then read from where the
            // third entry stands.
            EXPECT_EQ(info.wavHeaderData[0], 0x0D);
        }
    }
}

// The old header holds no frame size, so it is derived from version and level. In these rows 3800
// has the larger 73728 at level 4000 but 9216 at 3000, 3790 stays at 9216 even at 4000, 3900 has
// 73728 at level 1000, and 3950 and 3970 have four times that. The sample size comes from the
// flags: 0x01 gives 8 bits, 0x08 gives 24, and with both set 0x01 wins.
TEST(ParseHeaders, OldLayoutRulesForFrameSizeAndBits) {
    struct Case {
        std::uint32_t version, level, flags;
        std::int32_t blocksPerFrame, bits;
    };
    const Case cases[] = {
        {3800, 4000, 0x20, 73728, 16},  {3800, 3000, 0x20, 9216, 16},
        {3790, 4000, 0x20, 9216, 16},   {3900, 1000, 0x20, 73728, 16},
        {3950, 2000, 0x20, 294912, 16}, {3970, 5000, 0x20, 294912, 16},
        {3900, 2000, 0x21, 73728, 8},   {3900, 2000, 0x28, 73728, 24},
        {3900, 2000, 0x29, 73728, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << "/" << c.level << "/" << c.flags);
        header_bytes::Old h;
        h.version = c.version;
        h.compressionLevel = c.level;
        h.formatFlags = c.flags;
        h.totalFrames = 2;
        // Without flag 0x10 the number of entries is the frame count, so both tables need two
        // entries to match totalFrames. The bit table has one byte for each entry.
        h.seekTable = {1, 2};
        h.seekBits = {7, 9};
        // With one channel the block size equals the bytes of a sample: 1, 2 or 3.
        h.channels = 1;
        StreamOn stream(h.bytes());
        ape::ApeFileInfo info{};
        ASSERT_EQ(ape::ApeHeaderReader(stream.get()).ParseHeaders(&info), 0);
        EXPECT_EQ(info.version, static_cast<std::int32_t>(c.version));
        EXPECT_EQ(info.blocksPerFrame, c.blocksPerFrame);
        EXPECT_EQ(info.bitsPerSample, c.bits);
        EXPECT_EQ(info.blockAlign, c.bits / 8);
        EXPECT_EQ(info.totalBlocks, c.blocksPerFrame + 1000);
        EXPECT_FALSE(info.descriptor);
        ASSERT_EQ(info.seekTableElements, 2);
        EXPECT_EQ(info.seekTable[1], 2u);
        if (c.version <= 3800) {
            ASSERT_TRUE(info.seekBitTable);
            EXPECT_EQ(info.seekBitTable[1], 9);
        } else {
            EXPECT_FALSE(info.seekBitTable);
        }
    }
}

// The optional parts shift everything behind them. The 32 fixed bytes are followed by 4 for the
// peak level and 4 for the seek count, then 7 of stored header, so the seek table starts 47 bytes
// behind the signature and the bit table 12 bytes later. Reading them in another order would mix
// up their contents.
TEST(ParseHeaders, OldLayoutOptionalFieldsAndStoredHeader) {
    header_bytes::Old h;
    h.version = 3800;
    h.formatFlags = 0x04 | 0x10;  // peak level, seek count, stored header
    h.totalFrames = 5;
    // Different from the frame count on purpose: when the header carries a seek count, that number
    // decides and not totalFrames.
    h.seekElements = 3;
    h.seekTable = {10, 20, 30};
    h.seekBits = {1, 2, 3};
    h.storedWavHeader = Bytes{'R', 'I', 'F', 'F', 9, 8, 7};
    h.wavTrailingBytes = 17;
    StreamOn stream(Cat({Zeros(1), Junk(9), h.bytes()}));
    ape::ApeFileInfo info{};
    ASSERT_EQ(ape::ApeHeaderReader(stream.get()).ParseHeaders(&info), 0);
    EXPECT_EQ(info.signatureOffset, 10);
    EXPECT_EQ(info.totalFrames, 5);
    EXPECT_EQ(info.seekTableElements, 3);
    EXPECT_EQ(info.wavTrailingBytes, 17);
    ASSERT_EQ(info.wavHeaderBytes, 7);
    EXPECT_EQ(Bytes(info.wavHeaderData.get(), info.wavHeaderData.get() + 7), h.storedWavHeader);
    EXPECT_EQ(info.seekTable[2], 30u);
    EXPECT_EQ(info.seekBitTable[2], 3);
    EXPECT_EQ(info.wavTotalBytes, info.wavDataBytes + 7 + 17);
}

// The layouts treat zero frames differently. The old one is refused, the current one is accepted
// with all derived lengths at 0.
TEST(ParseHeaders, FramelessHeaders) {
    header_bytes::Old old;
    old.totalFrames = 0;
    StreamOn oldStream(old.bytes());
    ape::ApeFileInfo info{};
    EXPECT_EQ(ape::ApeHeaderReader(oldStream.get()).ParseHeaders(&info), ape::ErrorGeneral);

    header_bytes::Current current;
    current.totalFrames = 0;
    current.seekTable = {};
    StreamOn currentStream(current.bytes());
    ape::ApeFileInfo info2{};
    ASSERT_EQ(ape::ApeHeaderReader(currentStream.get()).ParseHeaders(&info2), 0);
    // The usual sum would give (0 - 1) * 73728 + 1000, a negative count, so zero frames need a
    // case of their own. The bitrate below has to avoid dividing by the zero length.
    EXPECT_EQ(info2.totalBlocks, 0);
    EXPECT_EQ(info2.lengthMs, 0);
    EXPECT_EQ(info2.averageBitrate, 0);
}

TEST(ParseHeaders, MissingStreamOrRecordAndNoSignature) {
    ape::ApeFileInfo info{};
    EXPECT_EQ(ape::ApeHeaderReader(nullptr).ParseHeaders(&info), 87);
    StreamOn stream(header_bytes::Current().bytes());
    EXPECT_EQ(ape::ApeHeaderReader(stream.get()).ParseHeaders(nullptr), 87);
    StreamOn junk(Junk(300));
    EXPECT_EQ(ape::ApeHeaderReader(junk.get()).ParseHeaders(&info), ape::ErrorGeneral);
    // The record is written even when parsing fails, with -1 for a signature that was not found.
    EXPECT_EQ(info.signatureOffset, -1);
}

// Each length is compared with what the file really holds. The closest cases miss by little: a
// seek table of 8 bytes where 4 are left, and a stored header of 45 bytes where 44 are.
TEST(ParseHeaders, TablesTheFileCannotHoldAreRefused) {
    struct Case {
        const char* what;
        Bytes file;
    };
    // The stored header's 44 bytes are written just for flags without 0x20, so the seek table
    // cases end right behind the single entry.
    auto current = [](std::int64_t seekTableBytes, std::int64_t wavHeaderBytes,
                      std::uint32_t flags) {
        header_bytes::Current h;
        h.seekTableBytes = seekTableBytes;
        h.wavHeaderBytes = wavHeaderBytes;
        h.formatFlags = flags;
        h.storedWavHeader = Bytes(44, 1);
        return h.bytes();
    };
    // An empty seekBits makes version 3800 end right behind its seek table, at byte 40, so the one
    // byte of the bit table would lie past the end. Version 3900 has no such table.
    auto old = [](std::uint32_t version, std::int64_t seekElements, std::int64_t wavHeaderBytes,
                  std::uint32_t flags) {
        header_bytes::Old h;
        h.version = version;
        h.seekElements = seekElements;
        h.wavHeaderBytes = wavHeaderBytes;
        h.formatFlags = flags;
        h.storedWavHeader = Bytes(44, 1);
        h.seekTable = {0};
        h.seekBits = {};
        return h.bytes();
    };
    const Case cases[] = {
        {"current: a seek table of 4 GB", current(0xFFFFFFFC, header_bytes::kActual, 0x20)},
        {"current: a seek table one entry longer than the file",
         current(8, header_bytes::kActual, 0x20)},
        {"current: a negative stored header", current(header_bytes::kActual, -44, 0)},
        {"current: a stored header longer than the file", current(header_bytes::kActual, 45, 0)},
        {"old: 445,728,641 seek elements", old(150, 445728641, header_bytes::kActual, 0x10 | 0x20)},
        {"old: a negative seek element count", old(3900, -2, header_bytes::kActual, 0x10 | 0x20)},
        {"old: a negative frame count as seek elements",
         [] {
             header_bytes::Old h;
             // No seek count is stored here, so the negative frame count itself becomes the number
             // of entries.
             h.totalFrames = -4;
             return h.bytes();
         }()},
        {"old: a negative stored header", old(3900, 1, -8, 0x10)},
        {"old: a stored header longer than the file", old(3900, 1, 1 << 30, 0x10)},
        {"old: a seek bit table beyond the file", old(3800, 1, header_bytes::kActual, 0x10 | 0x20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamOn stream(c.file);
        ape::ApeFileInfo info{};
        EXPECT_EQ(ape::ApeHeaderReader(stream.get()).ParseHeaders(&info), ape::ErrorGeneral);
    }
}

// Fields that make no sense are still accepted by the current layout, because its tables are sized
// by their own lengths and not by the frame count. The products are kept to their low 32 bits.
TEST(ParseHeaders, NonsenseFieldsWrapAsThirtyTwoBitValues) {
    struct Case {
        std::int32_t frames, blocksPerFrame, finalBlocks, sampleRate;
        std::uint32_t channels, bits;
    };
    const Case cases[] = {
        {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 1, 0xFFFF, 0xFFFF},
        {-5, 0x40000000, -7, -3, 2, 16},
        {3, 73728, 100, 0, 2, 16},  // no sample rate: no length
        {2, INT32_MIN, INT32_MIN, INT32_MIN, 65535, 65535},
        {1, 1, 1, 0x7FFFFFFF, 65535, 65535},
    };
    for (const Case& c : cases) {
        header_bytes::Current h;
        h.totalFrames = c.frames;
        h.blocksPerFrame = c.blocksPerFrame;
        h.finalFrameBlocks = c.finalBlocks;
        h.sampleRate = c.sampleRate;
        h.channels = c.channels;
        h.bitsPerSample = c.bits;
        StreamOn stream(h.bytes());
        ape::ApeFileInfo info{};
        ASSERT_EQ(ape::ApeHeaderReader(stream.get()).ParseHeaders(&info), 0);
        // The expected values use unsigned arithmetic, where overflow wraps; in signed arithmetic
        // it would be undefined. In the first row 0x7FFFFFFE * 0x7FFFFFFF + 0x7FFFFFFF leaves
        // exactly 1 block, and a block is 8191 * 65535 = 536797185 bytes.
        const std::uint32_t align = (c.bits / 8) * c.channels;
        const std::uint32_t blocks = static_cast<std::uint32_t>(c.frames - 1) *
                                         static_cast<std::uint32_t>(c.blocksPerFrame) +
                                     static_cast<std::uint32_t>(c.finalBlocks);
        EXPECT_EQ(static_cast<std::uint32_t>(info.blockAlign), align);
        EXPECT_EQ(static_cast<std::uint32_t>(info.totalBlocks), blocks);
        EXPECT_EQ(static_cast<std::uint32_t>(info.wavDataBytes), align * blocks);
        if (c.sampleRate == 0) {
            EXPECT_EQ(info.lengthMs, 0);
        }
        // A length can come out as zero or negative here, and no bitrate is worked out from it.
        if (info.lengthMs <= 0) {
            EXPECT_EQ(info.averageBitrate, 0);
        }
    }
}

// The same reader is used twice as well. The first pass moves the stream away from the start, so
// the second one works because the signature search begins at the start of the file again.
TEST(ParseHeaders, ParsingTheSameRecordTwiceReplacesItsTables) {
    header_bytes::Old h;
    h.version = 3800;
    h.formatFlags = 0;
    // Flags of 0 and version 3800 make the file hold both a stored header and a bit table, so the
    // second pass has each of them to replace.
    h.storedWavHeader = Bytes(44, 3);
    h.seekBits = {5};
    StreamOn stream(h.bytes());
    ape::ApeFileInfo info{};
    ape::ApeHeaderReader reader(stream.get());
    ASSERT_EQ(reader.ParseHeaders(&info), 0);
    ASSERT_EQ(reader.ParseHeaders(&info), 0);  // the sanitizer build reports any leak
    EXPECT_TRUE(info.wavHeaderData);
    EXPECT_TRUE(info.seekBitTable);
}

}  // namespace
