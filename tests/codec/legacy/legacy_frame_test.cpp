// Legacy frames on built files: the CRC word (32 bits up to 3820, 31 bits and a special word
// above), the checksum of files without a CRC (0 marking a silent frame), the special words,
// the offsets in front of each channel of level 4000 below 3800, the 8-bit forms either side
// of 3830, mono files, and the range-coded segments of 3900 to 3920.
#include <gtest/gtest.h>

#include "legacy_support.h"

namespace {

using legacy_test::BuildLegacyFile;
using legacy_test::BuiltFile;
using legacy_test::Bytes;
using legacy_test::FileRecipe;
using legacy_test::OpenedFile;
using legacy_test::SimpleRecipe;
using legacy_test::Slice;
using legacy_test::Values;

// Decodes the whole file frame by frame; every frame must pass and give the built bytes.
void ExpectDecodes(const BuiltFile& built, std::int32_t blocksPerFrame, std::int32_t blockAlign) {
    OpenedFile file(built.file);
    ASSERT_TRUE(file) << file.sourceCode << " " << file.makerCode;
    const std::int64_t blocks = static_cast<std::int64_t>(built.pcm.size()) / blockAlign;
    const auto decoded =
        legacy_test::DecodeBlocks(*file.decoder, blocks, blocksPerFrame, blockAlign);
    EXPECT_EQ(decoded.codes, std::vector<ape::CodecError>(decoded.codes.size(), 0));
    EXPECT_TRUE(decoded.pcm == built.pcm);
}

TEST(LegacyFrameCheck, TheCrcIs32BitsUpTo3820And31Above) {
    // At 3820 bit 31 belongs to the CRC: frames whose CRC has it set announce nothing.
    const BuiltFile at3820 = BuildLegacyFile(SimpleRecipe(3820, 6, 500));
    bool bit31 = false;
    for (std::uint32_t stored : at3820.storedChecks) bit31 = bit31 || (stored >> 31) != 0;
    EXPECT_TRUE(bit31);
    ExpectDecodes(at3820, 9216, 4);

    // At 3821 the CRC is shifted right by one, and bit 31 announces a special word.
    FileRecipe recipe = SimpleRecipe(3821, 4, 500);
    recipe.frames[1].writeSpecial = true;  // special word 0: decoded as usual
    recipe.frames[3].writeSpecial = true;
    recipe.frames[3].special = 0x10;  // bits without a meaning
    const BuiltFile at3821 = BuildLegacyFile(recipe);
    for (std::size_t f = 0; f < at3821.storedChecks.size(); ++f)
        EXPECT_EQ((at3821.storedChecks[f] >> 31) != 0, f == 1 || f == 3);
    ExpectDecodes(at3821, 9216, 4);
}

TEST(LegacyFrameCheck, SpecialWords) {
    const struct {
        int channels;
        std::uint32_t special;
        bool silent;  // nothing read, zeros out
        bool onlyX;
    } cases[] = {
        {2, 3, true, false},  {2, 7, true, false},  {2, 1, false, false}, {2, 2, false, false},
        {2, 4, false, true},  {2, 5, false, true},  {1, 1, true, false},  {1, 3, true, false},
        {1, 2, false, false}, {1, 4, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, special word " << c.special);
        // The frame with the special word in the middle: the next one must start where its
        // coded channels (if any) end.
        FileRecipe recipe = SimpleRecipe(3850, 3, 700, c.channels);
        recipe.frames[1].writeSpecial = true;
        recipe.frames[1].special = c.special;
        const BuiltFile built = BuildLegacyFile(recipe);
        const std::int32_t align = 2 * c.channels;
        ExpectDecodes(built, 9216, align);
        const Bytes frame1 = Slice(built.pcm, 9216, 9216, align);
        if (c.silent) {
            EXPECT_TRUE(frame1 == Bytes(frame1.size(), 0));
        }
        for (std::size_t i = 0; c.onlyX && i + 3 < frame1.size(); i += 4)
            ASSERT_TRUE(frame1[i] == frame1[i + 2] && frame1[i + 1] == frame1[i + 3]) << i;
    }
}

// Files without a frame CRC carry the sum of the samples' magnitudes as a unary count above 30
// raw bits. A sum of 0 marks a silent frame, which stores nothing else.
TEST(LegacyFrameCheck, FilesWithoutACrcCarryAChecksum) {
    for (int version : {3310, 3700, 3850}) {
        for (int channels : {1, 2}) {
            SCOPED_TRACE(testing::Message() << version << ", " << channels << " channels");
            FileRecipe recipe = SimpleRecipe(version, 4, 300, channels);
            recipe.frameCrc = false;
            recipe.frames[1].x.assign(9216, 0);
            recipe.frames[1].y.assign(channels == 2 ? 9216 : 0, 0);
            // Ones throughout make samples that keep growing: below 3320 (a second-order
            // predictor) a sum that needs a unary count above its 30 bits.
            recipe.frames[2].x.assign(9216, 1);
            const BuiltFile built = BuildLegacyFile(recipe);
            EXPECT_EQ(built.storedChecks[1], 0u);
            if (version == 3310) {
                EXPECT_GE(built.storedChecks[2], 1u << 30);
            }
            ExpectDecodes(built, 9216, 2 * channels);

            recipe.frames[2].damageCheck = true;
            OpenedFile file(BuildLegacyFile(recipe).file);
            ASSERT_TRUE(file);
            const auto decoded =
                legacy_test::DecodeBlocks(*file.decoder, 3 * 9216 + 300, 9216, 2 * channels);
            EXPECT_EQ(decoded.codes, (std::vector<ape::CodecError>{0, 0, -1, 0}));
        }
    }
}

// Below 3800, each channel of a level-4000 frame starts with a count field c and c + 1 pairs
// of offsets: 4 and 6 bits wide below 3320, 3 and 5 bits up to 3599, 3 and 6 bits up to 3799.
TEST(LegacyFrameCheck, Level4000OffsetsPrecedeEachChannel) {
    const struct {
        int version;
        std::vector<std::pair<std::int32_t, std::int32_t>> pairs;  // (B, A)
    } cases[] = {
        {3310, {{63, 1}, {5, 0}, {17, 40}, {2, 2}, {0, 9}, {33, 60}}},
        {3500, {{3, 7}, {0, 12}, {31, 1}}},
        {3600, {{63, 2}, {9, 0}}},
        {3790, {{1, 62}, {4, 5}, {7, 7}, {60, 3}, {11, 12}, {13, 14}, {15, 16}, {20, 30}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        FileRecipe recipe = SimpleRecipe(c.version, 3, 4000);
        recipe.level = 4000;
        for (auto& frame : recipe.frames) {
            frame.offsets.count = static_cast<std::int32_t>(c.pairs.size()) - 1;
            for (std::size_t j = 0; j < c.pairs.size(); ++j) {
                frame.offsets.offsetsB[j] = c.pairs[j].first;
                frame.offsets.offsetsA[j] = c.pairs[j].second;
            }
        }
        ExpectDecodes(BuildLegacyFile(recipe), 9216, 4);
    }
}

// 8-bit samples are offset by 128 from 3831 on; up to 3830 a sample is its value's low byte,
// so that a silent frame comes out as bytes 0.
TEST(LegacyFrameCheck, EightBitFormsEitherSideOf3830) {
    for (int version : {3830, 3831}) {
        for (int channels : {1, 2}) {
            SCOPED_TRACE(testing::Message() << version << ", " << channels << " channels");
            FileRecipe recipe = SimpleRecipe(version, 3, 900, channels);
            recipe.bits = 8;
            recipe.frames[1].writeSpecial = true;
            recipe.frames[1].special = 3;
            const BuiltFile built = BuildLegacyFile(recipe);
            ExpectDecodes(built, 9216, channels);
            const Bytes silent = Slice(built.pcm, 9216, 9216, channels);
            EXPECT_TRUE(silent == Bytes(silent.size(), version > 3830 ? 128 : 0));
            // A failed frame is silence in the output's own terms: 128 for 8-bit samples.
            recipe.frames[2].damageCheck = true;
            OpenedFile file(BuildLegacyFile(recipe).file);
            ASSERT_TRUE(file);
            const auto decoded =
                legacy_test::DecodeBlocks(*file.decoder, 2 * 9216 + 900, 9216, channels);
            EXPECT_EQ(decoded.codes, (std::vector<ape::CodecError>{0, 0, -1}));
            const Bytes failed = Slice(decoded.pcm, 2 * 9216, 900, channels);
            EXPECT_TRUE(failed == Bytes(failed.size(), 128));
        }
    }
}

// From 3900 every channel segment is a range-coded run of its own, and a frame follows its
// predecessor at the next byte boundary (here after the check and special words of silent
// frames, the last frame coding X alone).
TEST(LegacyFrameCheck, RangeCodedFramesFrom3900) {
    for (int version : {3900, 3910, 3920}) {
        SCOPED_TRACE(version);
        FileRecipe stereo = SimpleRecipe(version, 4, 5000);
        for (int f = 0; f < 3; ++f) {
            stereo.frames[static_cast<std::size_t>(f)].writeSpecial = true;
            stereo.frames[static_cast<std::size_t>(f)].special = 3;
        }
        stereo.frames[3].writeSpecial = true;
        stereo.frames[3].special = 4;
        stereo.frames[3].x = legacy_test::SmallValues(5000, 7);
        for (std::size_t i = 0; i < 5000; i += 7)
            stereo.frames[3].x[i] = static_cast<std::int32_t>(i);
        ExpectDecodes(BuildLegacyFile(stereo), 73728, 4);

        FileRecipe mono = SimpleRecipe(version, 1, 20000, 1);
        for (std::size_t i = 0; i < 20000; i += 5)
            mono.frames[0].x[i] = -static_cast<std::int32_t>(i);
        ExpectDecodes(BuildLegacyFile(mono), 73728, 2);
    }
}

}  // namespace
