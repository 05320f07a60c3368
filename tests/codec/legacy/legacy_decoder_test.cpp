// The legacy decoder on built files: where frames are found (the exact bit up to 3800, the
// next byte boundary above, the seek table only for jumps), seeking anywhere, block ranges and
// their queries, damaged frames costing only themselves, the real header-only file, and the
// files refused when the decoder is built.
#include "codec/legacy/legacy_decoder.h"

#include <gtest/gtest.h>

#include <memory>

#include "codec/factory/decoder_factory.h"
#include "legacy_support.h"

namespace {

using legacy_test::BuildLegacyFile;
using legacy_test::BuiltFile;
using legacy_test::Bytes;
using legacy_test::FileRecipe;
using legacy_test::OpenedFile;
using legacy_test::SeekTable;
using legacy_test::SimpleRecipe;
using legacy_test::Slice;

constexpr std::int32_t kFrame = 9216;
constexpr std::int32_t kBlocks = 3 * kFrame + 1000;
constexpr std::int32_t kAlign = 4;

BuiltFile Build(int version, SeekTable table = SeekTable::Correct) {
    FileRecipe recipe = SimpleRecipe(version, 4, 1000);
    recipe.seekTable = table;
    return BuildLegacyFile(recipe);
}

// Read from start to end, every frame passes its check, also when the seek table points every
// later frame at the first one: the seek table is used once, for the first frame, and each
// following frame is read where its predecessor ended.
TEST(LegacyDecoderPositioning, FramesFollowTheirPredecessors) {
    for (int version : {3310, 3700, 3800, 3801, 3850}) {
        for (SeekTable table : {SeekTable::Correct, SeekTable::LaterFramesAtFrame0}) {
            SCOPED_TRACE(testing::Message()
                         << version
                         << (table == SeekTable::Correct ? "" : ", later entries wrong"));
            const BuiltFile built = Build(version, table);
            // Up to 3800 frames start at any bit, above it at byte boundaries off the word grid.
            bool offByte = false;
            bool offWord = false;
            for (std::uint64_t bit : built.frameStartBits) {
                offByte = offByte || bit % 8 != 0;
                offWord = offWord || bit % 32 != 0;
            }
            EXPECT_EQ(offByte, version <= 3800);
            EXPECT_TRUE(offWord);

            OpenedFile file(built.file);
            ASSERT_TRUE(file);
            const auto decoded = legacy_test::DecodeBlocks(*file.decoder, kBlocks, 4096, kAlign);
            EXPECT_EQ(decoded.codes, std::vector<ape::CodecError>(decoded.codes.size(), 0));
            EXPECT_TRUE(decoded.pcm == built.pcm);
            // A jump does use the table: with the wrong entries it lands in the first frame's
            // data, which passes its own check there.
            EXPECT_EQ(file->SeekToBlock(2 * kFrame + 5), ape::ErrorSuccess);
            const std::int32_t frame = table == SeekTable::Correct ? 2 : 0;
            EXPECT_TRUE(legacy_test::DecodeBlocks(*file.decoder, 10, 10, kAlign).pcm ==
                        Slice(built.pcm, frame * kFrame + 5, 10, kAlign));
        }
    }
}

TEST(LegacyDecoderSeeking, AnyTargetGivesTheBytesOfAStraightDecode) {
    for (int version : {3800, 3850}) {
        SCOPED_TRACE(version);
        const BuiltFile built = Build(version);
        OpenedFile file(built.file);
        ASSERT_TRUE(file);
        // In the middle, at and around frame boundaries, the last block, past the end, before
        // the start, back to a frame just decoded, and on to the frame after it.
        const std::int32_t targets[] = {
            10,          kFrame - 1, kFrame,          kFrame + 1,     0,          kBlocks - 1,
            kBlocks + 5, -3,         2 * kFrame + 77, 2 * kFrame + 3, 3 * kFrame, 5000};
        for (std::int32_t target : targets) {
            SCOPED_TRACE(target);
            const std::int32_t landed = std::min(std::max(target, 0), kBlocks - 1);
            EXPECT_EQ(file->SeekToBlock(target), ape::ErrorSuccess);
            EXPECT_EQ(file->Query(ape::DecodeCurrentBlock), landed);
            const auto decoded = legacy_test::DecodeBlocks(*file.decoder, 12000, 3000, kAlign);
            EXPECT_TRUE(decoded.pcm == Slice(built.pcm, landed, 12000, kAlign));
            EXPECT_EQ(decoded.codes, std::vector<ape::CodecError>(decoded.codes.size(), 0));
        }
        // At the end every call delivers nothing.
        EXPECT_EQ(file->SeekToBlock(kBlocks - 1), 0);
        EXPECT_EQ(legacy_test::DecodeBlocks(*file.decoder, 5, 5, kAlign).pcm.size(), 4u);
        std::int32_t got = -7;
        Bytes buffer(16);
        EXPECT_EQ(file->DecodeBlocks(buffer.data(), 4, &got), ape::ErrorSuccess);
        EXPECT_EQ(got, 0);
    }
}

TEST(LegacyDecoderRange, ARangeIsItsSliceOfTheFile) {
    const BuiltFile built = Build(3800);
    const struct {
        std::int32_t start, finish, first, blocks;
    } cases[] = {
        {1000, 20000, 1000, 19000},
        {kFrame, 2 * kFrame, kFrame, kFrame},
        {-5, 7, 0, 7},
        {27000, -1, 27000, kBlocks - 27000},
        {0, kBlocks, 0, kBlocks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.finish);
        OpenedFile file(built.file, c.start, c.finish);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->Query(ape::DecodeTotalBlocks), c.blocks);
        // The WAV header describes the range's PCM.
        EXPECT_EQ(file->Query(ape::WavHeaderBytes), 44);
        unsigned char header[44] = {};
        EXPECT_EQ(file->Query(ape::WavHeaderData, reinterpret_cast<ape::QueryValue>(header), 44),
                  0);
        const std::uint32_t dataBytes = header[40] | header[41] << 8 | header[42] << 16 |
                                        static_cast<std::uint32_t>(header[43]) << 24;
        EXPECT_EQ(dataBytes, static_cast<std::uint32_t>(c.blocks * kAlign));
        const auto decoded = legacy_test::DecodeBlocks(*file.decoder, kBlocks, 5000, kAlign);
        EXPECT_TRUE(decoded.pcm == Slice(built.pcm, c.first, c.blocks, kAlign));
        EXPECT_EQ(file->Query(ape::DecodeCurrentBlock), c.blocks);
        // Seeks stay inside the range.
        EXPECT_EQ(file->SeekToBlock(-100), 0);
        EXPECT_EQ(file->Query(ape::DecodeCurrentBlock), 0);
        EXPECT_EQ(file->SeekToBlock(c.blocks + 100), 0);
        EXPECT_EQ(file->Query(ape::DecodeCurrentBlock), c.blocks - 1);
        EXPECT_TRUE(legacy_test::DecodeBlocks(*file.decoder, 10, 10, kAlign).pcm ==
                    Slice(built.pcm, c.first + c.blocks - 1, 1, kAlign));
    }
}

TEST(LegacyDecoderRange, QueriesOfTheDecoder) {
    // Frame 2 holds only zeros: it is the smallest, with the lowest bitrate.
    FileRecipe recipe = SimpleRecipe(3800, 4, 1000);
    recipe.frames[2].x.assign(kFrame, 0);
    recipe.frames[2].y.assign(kFrame, 0);
    const BuiltFile built = BuildLegacyFile(recipe);
    OpenedFile file(built.file);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Query(ape::DecodeCurrentBlock), 0);
    EXPECT_EQ(file->Query(ape::DecodeTotalBlocks), kBlocks);
    EXPECT_EQ(file->Query(ape::DecodeLengthMs), kBlocks * 1000LL / 44100);
    EXPECT_EQ(file->Query(ape::TotalBlocks), kBlocks);
    EXPECT_EQ(file->Query(ape::BlocksPerFrame), kFrame);
    // The current bitrate is that of the frame decoded next: frame 2 while frame 1 is being
    // delivered.
    EXPECT_LT(file->Query(ape::FrameBitrate, 2), file->Query(ape::FrameBitrate, 1));
    EXPECT_EQ(file->SeekToBlock(kFrame + 10), 0);
    EXPECT_EQ(file->Query(ape::DecodeCurrentBitrate), file->Query(ape::FrameBitrate, 2));
    EXPECT_EQ(file->Query(ape::DecodeCurrentMs), (kFrame + 10) * 1000LL / 44100);
    legacy_test::DecodeBlocks(*file.decoder, kFrame, kFrame, kAlign);
    EXPECT_EQ(file->Query(ape::DecodeCurrentBitrate), file->Query(ape::FrameBitrate, 3));
}

// Frame 2 fails its check. A call that spans frames 1 to 3 delivers every block, frame 2 as
// silence, and returns -1; the frame after it is found through the seek table and decodes.
TEST(LegacyDecoderDamage, AFailedFrameCostsThatFrameOnly) {
    for (int version : {3800, 3850}) {
        SCOPED_TRACE(version);
        FileRecipe recipe = SimpleRecipe(version, 4, 1000);
        recipe.frames[2].damageCheck = true;
        const BuiltFile built = BuildLegacyFile(recipe);
        Bytes expected = built.pcm;
        std::fill(expected.begin() + 2 * kFrame * kAlign, expected.begin() + 3 * kFrame * kAlign,
                  0);

        OpenedFile file(built.file);
        ASSERT_TRUE(file);
        Bytes buffer(static_cast<std::size_t>(kBlocks) * kAlign, 0xAA);
        std::int32_t got = -7;
        EXPECT_EQ(file->DecodeBlocks(buffer.data(), kFrame + 100, &got), 0);
        EXPECT_EQ(got, kFrame + 100);
        EXPECT_EQ(file->DecodeBlocks(buffer.data() + (kFrame + 100) * kAlign, 2 * kFrame, &got),
                  -1);
        EXPECT_EQ(got, 2 * kFrame);
        EXPECT_EQ(file->Query(ape::DecodeCurrentBlock), 3 * kFrame + 100);
        EXPECT_EQ(file->DecodeBlocks(buffer.data() + (3 * kFrame + 100) * kAlign, kBlocks, &got),
                  0);
        EXPECT_EQ(got, 900);
        EXPECT_TRUE(buffer == expected);

        // A seek into the failed frame lands there: its silence, then the next frame.
        EXPECT_EQ(file->SeekToBlock(2 * kFrame + 50), ape::ErrorGeneral);
        EXPECT_EQ(file->Query(ape::DecodeCurrentBlock), 2 * kFrame + 50);
        const auto rest = legacy_test::DecodeBlocks(*file.decoder, kBlocks, kFrame - 50, kAlign);
        EXPECT_EQ(rest.codes, (std::vector<ape::CodecError>{-1, 0, 0}));  // the last: no blocks
        EXPECT_TRUE(rest.pcm == Slice(expected, 2 * kFrame + 50, kBlocks, kAlign));
    }
}

// A frame whose data is nothing but zeros: no unary prefix ever ends. It fails, quickly and
// without reading outside the reader's buffer; the frames around it decode.
TEST(LegacyDecoderDamage, AFrameOfZerosFails) {
    const BuiltFile built = Build(3850);
    Bytes file = built.file;
    // The whole words strictly inside frame 1, after its CRC word.
    const std::size_t header = 32 + 4 * 4;  // old header and four seek entries, no seek bits
    const std::size_t from = header + 4 * ((built.frameStartBits[1] + 32 + 31) / 32);
    const std::size_t to = header + 4 * (built.frameStartBits[2] / 32);
    ASSERT_LT(from + 1000, to);
    std::fill(file.begin() + static_cast<std::ptrdiff_t>(from),
              file.begin() + static_cast<std::ptrdiff_t>(to), 0);
    OpenedFile opened(file);
    ASSERT_TRUE(opened);
    const auto decoded = legacy_test::DecodeBlocks(*opened.decoder, kBlocks, kFrame, kAlign);
    EXPECT_EQ(decoded.codes, (std::vector<ape::CodecError>{0, -1, 0, 0}));
    Bytes expected = built.pcm;
    std::fill(expected.begin() + kFrame * kAlign, expected.begin() + 2 * kFrame * kAlign, 0);
    EXPECT_TRUE(decoded.pcm == expected);
}

// Only the first 128 bytes of a version-3900 file: it opens through the legacy decoder for its
// information, and every frame fails (there is no audio), delivered as silence.
TEST(LegacyDecoderRealFile, TheHeaderOnlyFileFailsEveryFrameCleanly) {
    const std::u16string path =
        testing_support::U16(testing_support::RealFixture("v3900-l4000-header-only.ape"));
    ape::CodecError code = -7;
    std::unique_ptr<ape::Decoder> decoder(ape::OpenDecoder(path.c_str(), &code));
    ASSERT_TRUE(decoder);
    EXPECT_EQ(code, 0);
    EXPECT_NE(dynamic_cast<ape::LegacyDecoder*>(decoder.get()), nullptr);
    EXPECT_EQ(decoder->Query(ape::Version), 3900);
    EXPECT_EQ(decoder->Query(ape::CompressionLevel), 4000);
    EXPECT_EQ(decoder->Query(ape::DecodeTotalBlocks), 689262);
    const auto decoded = legacy_test::DecodeBlocks(*decoder, 689262, 73728, kAlign);
    EXPECT_EQ(decoded.codes, std::vector<ape::CodecError>(10, -1));
    EXPECT_EQ(decoded.pcm.size(), 689262u * kAlign);
    EXPECT_TRUE(decoded.pcm == Bytes(decoded.pcm.size(), 0));
    EXPECT_EQ(decoder->SeekToBlock(400000), ape::ErrorGeneral);
    EXPECT_EQ(decoder->Query(ape::DecodeCurrentBlock), 400000);
}

// The files the legacy engine cannot decode are refused when the decoder is built.
TEST(LegacyDecoderRefusal, FilesTheEngineCannotDecode) {
    const BuiltFile built = Build(3850);
    const auto patched = [&built](std::size_t at, std::int64_t value, int bytes) {
        Bytes file = built.file;
        for (int i = 0; i < bytes; ++i)
            file[at + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
        return file;
    };
    const struct {
        const char* what;
        Bytes file;
        bool accepted;
    } cases[] = {
        {"as built", built.file, true},
        {"version 3890", patched(4, 3890, 2), true},
        {"version 3891 (its values decode to nothing)", patched(4, 3891, 2), false},
        {"version 3899", patched(4, 3899, 2), false},
        {"version 3920", patched(4, 3920, 2), true},
        {"version 3921", patched(4, 3921, 2), false},
        {"version 3929", patched(4, 3929, 2), false},
        {"level 1500", patched(6, 1500, 2), false},
        {"level 5000", patched(6, 5000, 2), false},
        {"level 0", patched(6, 0, 2), false},
        {"three channels", patched(10, 3, 2), false},
        {"no channels", patched(10, 0, 2), false},
        {"a last frame longer than a frame", patched(28, kFrame + 1, 4), false},
        {"a last frame of no blocks", patched(28, 0, 4), false},
        {"sample rate 0", patched(12, 0, 4), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenedFile file(c.file);
        ASSERT_EQ(file.sourceCode, 0);
        EXPECT_EQ(file.makerCode, c.accepted ? 0 : -1);
    }
}

}  // namespace
