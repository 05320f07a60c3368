// The fixture writer's legacy frames on their own: single stages against values worked out by
// hand, the value codes bit by bit, and whole frame sequences of every version band, level,
// sample size, channel count and frame check read back by a small reference reading of the
// documented decoding rules; then old-layout files read back from their own seek tables.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "legacy_reference_decoder.h"
#include "legacy_reference_predictors.h"
#include "writer/lib/ape_file_writer.h"
#include "writer/lib/legacy_bit_writer.h"
#include "writer/lib/legacy_frame_encoder.h"
#include "writer/lib/legacy_predictor_encoder.h"
#include "writer/lib/legacy_tap_stages.h"
#include "writer/lib/legacy_value_encoder.h"
#include "writer/lib/signal_generator.h"
#include "writer/lib/wav_file.h"

namespace {

using fixture::LegacySamples;
using fixture::Signal;

// One version on each side of every threshold of the legacy frames.
const int kLegacyVersions[] = {3310, 3320, 3599, 3600, 3699, 3700, 3799, 3800, 3820, 3821,
                               3830, 3831, 3859, 3860, 3880, 3881, 3890, 3900, 3910, 3920};

// From 3900 no checksum is read: every frame without a CRC is silent.
bool Uncodable(int version, Signal signal, bool frameCrc) {
    return !frameCrc && version >= 3900 && signal != Signal::Silence;
}

// Values that legacy codes may not carry: a full-scale step after a quiet stretch (clipping
// squares, bursts after silence) can need a unary prefix longer than the reader can take
// below 3881, where codes have no escape.
bool MayBeUncodable(int version, int bits, Signal signal) {
    return bits > 8 && version <= 3880 &&
           (signal == Signal::SquareClip || signal == Signal::BurstAfterSilence);
}

std::string Bits(const fixture::LegacyBitWriter& w) {
    std::string s;
    for (std::uint64_t i = 0; i < w.bitCount(); ++i)
        s += (w.orderedBytes()[i / 8] >> (7 - i % 8)) & 1U ? '1' : '0';
    return s;
}

LegacySamples Random(std::size_t n, std::uint32_t seed, std::int32_t span) {
    LegacySamples v(n);
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245U + 12345U;
        v[i] = static_cast<std::int32_t>((seed >> 8) % static_cast<std::uint32_t>(2 * span + 1)) -
               span;
    }
    return v;
}

// --- Single stages ---------------------------------------------------------------------------

TEST(LegacyStages, GainRulesCountZeroAsTheRuleSays) {
    using fixture::GainChange;
    using fixture::GainRule;
    EXPECT_EQ(GainChange(GainRule::Sign, 4, 3, 0), -4);  // a base of 0 counts as negative
    EXPECT_EQ(GainChange(GainRule::SignZeroPositive, 4, 3, 0), 4);
    EXPECT_EQ(GainChange(GainRule::Sign, 4, -3, 5), -4);
    EXPECT_EQ(GainChange(GainRule::Sign, 4, 0, 5), 0);
    EXPECT_EQ(GainChange(GainRule::Agree, 1, 5, 0), 1);  // 5 XOR 0 is positive
    EXPECT_EQ(GainChange(GainRule::Agree, 1, 0, 0), -1);
    EXPECT_EQ(GainChange(GainRule::SameSign, 2, 0, 0), 2);
    EXPECT_EQ(GainChange(GainRule::Differ, 1, -1, 0), 1);
    // A subtracting stage's gain moves against agreement.
    EXPECT_EQ(GainChange(GainRule::Agree, -8, 7, 9), -8);
    EXPECT_EQ(GainChange(GainRule::Agree, -8, -7, 9), 8);
}

TEST(LegacyStages, Level1000ChainsOnHandWorkedValues) {
    // Below 3320: the first eight samples are running sums; the ninth is predicted from
    // 2 × 8 − 7 = 9 with the gain 4000: (4000 × 9) >> 12 = 8.
    const LegacySamples ramp = {1, 2, 3, 4, 5, 6, 7, 8, 8};
    LegacySamples samples = ramp;
    samples.resize(40, 0);
    LegacySamples values = fixture::LegacyResiduals(1000, 3310, samples);
    EXPECT_EQ(LegacySamples(values.begin(), values.begin() + 9),
              LegacySamples({1, 1, 1, 1, 1, 1, 1, 1, 0}));
    // From 3320: 0, 0, 5 is coded as 0, 0, 5 (the base 2 × 0 − 0 predicts nothing).
    EXPECT_EQ(fixture::LegacyResiduals(1000, 3320, {0, 0, 5}), LegacySamples({0, 0, 5}));
}

TEST(LegacyStages, TapStagesLowerTheirInputOnlyBefore3800) {
    LegacySamples out(16, 0);
    out[13] = -1;  // what a zero input at index 13 becomes from 3600 to 3699
    EXPECT_EQ(fixture::UndoThirteenTapStage(out)[13], 0);
    LegacySamples out16(17, 0);
    out16[16] = -1;
    EXPECT_EQ(fixture::UndoSixteenTapStage(fixture::SixteenTapKind::From3700, out16)[16], 0);
    out16[16] = 0;
    EXPECT_EQ(fixture::UndoSixteenTapStage(fixture::SixteenTapKind::From3800, out16)[16], 0);
}

// Every variant passes frames shorter than its threshold through and reads back exactly at
// and around it, and on a long frame of loud random values.
TEST(LegacyStages, EveryVariantReadsBackAroundItsThreshold) {
    struct Variant {
        int level;
        int version;
        std::size_t threshold;
    };
    const Variant variants[] = {
        {1000, 3310, 32}, {1000, 3320, 3},  {2000, 3310, 32},  {2000, 3799, 8},
        {2000, 3800, 8},  {3000, 3310, 32}, {3000, 3599, 8},   {3000, 3600, 16},
        {3000, 3799, 20}, {3000, 3800, 20}, {4000, 3820, 134}, {4000, 3830, 262},
        {4000, 3310, 32}, {4000, 3320, 32}, {4000, 3600, 16},  {4000, 3700, 20},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(std::to_string(v.level) + " at " + std::to_string(v.version));
        const std::size_t threshold = v.threshold;
        fixture::Level4000Offsets offsets;
        reference::Offsets readOffsets;
        if (fixture::LegacyUsesOffsets(v.level, v.version)) {
            offsets = fixture::ChooseLevel4000Offsets(v.version, 5);  // all the count allows
            readOffsets.count = offsets.count;
            readOffsets.b.assign(offsets.offsetsB.begin(), offsets.offsetsB.end());
            readOffsets.a.assign(offsets.offsetsA.begin(), offsets.offsetsA.end());
        }
        for (std::size_t n : {threshold - 1, threshold, threshold + 1, std::size_t{3000}}) {
            const LegacySamples samples = Random(n, static_cast<std::uint32_t>(n), 30000);
            const LegacySamples values =
                fixture::LegacyResiduals(v.level, v.version, samples, &offsets);
            if (n < threshold) {
                EXPECT_EQ(values, samples) << n;
            } else {
                EXPECT_NE(values, samples) << n;
            }
            EXPECT_EQ(reference::LegacyReconstruct(v.level, v.version, values, readOffsets),
                      samples)
                << n;
        }
    }
}

TEST(LegacyStages, ZeroOffsetsMakeTheOffsetStagesCopies) {
    fixture::Level4000Offsets none;
    none.offsetsB = {0};
    none.offsetsA = {0};
    const LegacySamples samples = Random(500, 9, 1000);
    for (int version : {3310, 3320, 3600, 3700})
        EXPECT_EQ(fixture::UndoOffsetStages(version, none, samples), samples) << version;
    // One zero offset of a pair stops only its own stage below 3600; from 3600 the one
    // stage of the pair needs both.
    fixture::Level4000Offsets half = none;
    half.offsetsB = {5};
    EXPECT_NE(fixture::UndoOffsetStages(3310, half, samples), samples);
    EXPECT_EQ(fixture::UndoOffsetStages(3600, half, samples), samples);
}

// --- Value codes -----------------------------------------------------------------------------

std::string CodeBits(const LegacySamples& values, int version) {
    fixture::LegacyBitWriter w;
    fixture::EncodeLegacyValues(w, values.data(), values.size(), version);
    return Bits(w);
}

TEST(LegacyValueCodes, WindowSchemeStartsWithTenBitsThenFollowsTheAverage) {
    // Three codes (0, 1, 2 for 0, 1, −1), each a one-bit prefix and ten low bits.
    EXPECT_EQ(CodeBits({0, 1, -1}, 3859),
              "10000000000"
              "10000000001"
              "10000000010");
    // Five codes summing to 1 give k = 0: the sixth (3, for 2) is a bare prefix.
    EXPECT_EQ(CodeBits({0, 0, 0, 0, 1, 2}, 3310).substr(55), "0001");
}

TEST(LegacyValueCodes, RunningSumSchemeAdaptsAfterEachCode) {
    // A code of 0 takes the sum from 16384 to 15360, below the bound of k = 10: k becomes 9.
    EXPECT_EQ(CodeBits({0, 5}, 3860),
              "10000000000"
              "1000001001");
    // The code 786432 (for −393216): past 3880, 35 prefix zeros raise k by 8 to 18 and leave
    // a prefix of 3; at 3880 the prefix is 786432 >> 10 = 768 zeros.
    const std::string escaped = CodeBits({-393216}, 3881);
    EXPECT_EQ(escaped, std::string(35, '0') + "1" + std::string(18, '0'));
    const std::string plain = CodeBits({-393216}, 3880);
    EXPECT_EQ(plain, std::string(768, '0') + "1" + std::string(10, '0'));
}

TEST(LegacyValueCodes, RefusesWhatTheReaderCannotTakeBack) {
    // After a quiet stretch k is small: a huge value would need a prefix longer than the
    // running-sum reader's refill margin (the window scheme's limit is its buffer, below).
    LegacySamples loud(200, 0);
    loud.push_back(1 << 22);
    for (int version : {3860, 3880}) {
        fixture::LegacyBitWriter w;
        EXPECT_THROW(fixture::EncodeLegacyValues(w, loud.data(), loud.size(), version),
                     std::runtime_error)
            << version;
    }
    fixture::LegacyBitWriter w;
    fixture::LegacyCodeStats stats;
    fixture::EncodeLegacyValues(w, loud.data(), loud.size(), 3881, &stats);
    EXPECT_EQ(stats.escapes, 1U);
    const LegacySamples tooLarge = {0x40000000};
    EXPECT_THROW(fixture::EncodeLegacyValues(w, tooLarge.data(), 1, 3881), std::runtime_error);
}

// --- Frame sequences -------------------------------------------------------------------------

struct StreamCase {
    int version;
    int level;
};

std::string StreamName(const testing::TestParamInfo<StreamCase>& info) {
    return "v" + std::to_string(info.param.version) + "_l" + std::to_string(info.param.level);
}

class LegacyWriterAgainstReference : public testing::TestWithParam<StreamCase> {};

// Frames of 600 blocks (thresholds of every chain, the long filter included, lie below), the
// last one short or full, for every sample size, channel count and frame check, each with
// three of the signals in turn (all of them over a version band and level).
TEST_P(LegacyWriterAgainstReference, FramesReadBackExactly) {
    const StreamCase& c = GetParam();
    const std::int32_t frame = 600;
    std::uint64_t escapes = 0, offsetPairs = 0;
    const std::vector<Signal> signals = fixture::AllSignals();
    std::size_t turn = static_cast<std::size_t>(c.version + c.level / 1000);
    for (int bits : {8, 16, 24}) {
        for (int channels : {1, 2}) {
            for (bool crc : {true, false}) {
                for (int k = 0; k < 3; ++k) {
                    const Signal signal = signals[turn++ % signals.size()];
                    const std::int64_t blocks = static_cast<int>(signal) % 2 ? 1800 : 1750;
                    SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) +
                                 " channels, " + (crc ? "CRC, " : "checksum, ") +
                                 fixture::SignalName(signal));
                    fixture::StreamFormat format{c.version, c.level, channels, bits};
                    const auto pcm = fixture::GeneratePcm(
                        signal, channels, bits, blocks,
                        static_cast<std::uint32_t>(c.version + c.level + bits + channels));
                    fixture::LegacyFrameOptions options;
                    options.frameCrc = crc;
                    if (Uncodable(c.version, signal, crc)) {
                        EXPECT_THROW(
                            fixture::EncodeLegacyFrames(format, options, pcm.data(), blocks, frame),
                            std::runtime_error);
                        continue;
                    }
                    fixture::LegacyFrameStats stats;
                    fixture::EncodedData data;
                    try {
                        data = fixture::EncodeLegacyFrames(format, options, pcm.data(), blocks,
                                                           frame, &stats);
                    } catch (const std::runtime_error&) {
                        // Refused, never written unreadable; other signals must not be.
                        EXPECT_TRUE(MayBeUncodable(c.version, bits, signal));
                        continue;
                    }
                    escapes += stats.codes.escapes + stats.rangeEscapes;
                    offsetPairs += stats.offsetPairs;
                    std::vector<std::uint8_t> out;
                    const reference::FramePlaces places{data.frameOffsets, data.frameBits};
                    const auto finalBlocks = static_cast<std::int32_t>(blocks - 2 * frame);
                    ASSERT_EQ(data.frameOffsets.size(), 3U);
                    EXPECT_TRUE(
                        reference::DecodeLegacyFrames({c.version, c.level, channels, bits, crc},
                                                      data.bytes, places, frame, finalBlocks, out));
                    EXPECT_TRUE(out == pcm);
                }
            }
        }
    }
    // The rarer paths are reached: escapes where codes have them, offsets where they exist.
    if (c.version > 3880) {
        EXPECT_GT(escapes, 0U);
    }
    EXPECT_EQ(offsetPairs > 0, fixture::LegacyUsesOffsets(c.level, c.version));
}

std::vector<StreamCase> StreamCases() {
    std::vector<StreamCase> cases;
    for (int version : kLegacyVersions)
        for (int level = 1000; level <= 4000; level += 1000) cases.push_back({version, level});
    // The lowest versions, and the last one before the range-coded runs.
    cases.push_back({0, 4000});
    cases.push_back({1000, 2000});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Bands, LegacyWriterAgainstReference, testing::ValuesIn(StreamCases()),
                         StreamName);

fixture::EncodedData Encode(int version, int level, int channels, int bits, Signal signal, bool crc,
                            std::int64_t blocks, std::int32_t frame, std::int64_t damage = -1) {
    fixture::StreamFormat format{version, level, channels, bits};
    const auto pcm = fixture::GeneratePcm(signal, channels, bits, blocks, 11);
    fixture::LegacyFrameOptions options;
    options.frameCrc = crc;
    options.damageFrame = damage;
    return fixture::EncodeLegacyFrames(format, options, pcm.data(), blocks, frame);
}

// Up to 3800 a frame starts at the bit where the last one ended: the seek table points at the
// word holding it and the seek bit table at the bit. Above, frames start on bytes.
TEST(LegacyFrames, StartAtAnyBitUpTo3800AndOnBytesAbove) {
    for (int version : {3310, 3800, 3801, 3890, 3900}) {
        SCOPED_TRACE(version);
        const fixture::EncodedData data =
            Encode(version, 2000, 2, 16, Signal::Music, true, 30 * 200 + 7, 200);
        bool offGrid = false;
        for (std::size_t f = 0; f < data.frameOffsets.size(); ++f) {
            if (version <= 3800) {
                EXPECT_EQ(data.frameOffsets[f] % 4, 0U);
                EXPECT_LT(data.frameBits[f], 32);
            } else {
                EXPECT_EQ(data.frameBits[f], 0);
            }
            offGrid = offGrid || data.frameBits[f] % 8 != 0 || data.frameOffsets[f] % 4 != 0;
        }
        EXPECT_TRUE(offGrid) << "every frame started on a word";
    }
}

// Special words: silence is not coded, equal channels are coded once, where the frame check
// lets the frame say so; without a CRC only a checksum of 0 marks a silent frame.
TEST(LegacyFrames, SpecialWordsWhereTheFrameCheckAllowsThem) {
    struct Expect {
        int version;
        bool crc;
        int channels;
        int bits;
        Signal signal;
        std::uint32_t special;
    };
    const Expect table[] = {
        {3821, true, 2, 16, Signal::Silence, 3},
        {3821, true, 1, 16, Signal::Silence, 1},
        {3820, true, 2, 16, Signal::Silence, 0},  // 3820 and below store no special word
        {3820, false, 2, 16, Signal::Silence, 3},
        {3310, false, 1, 24, Signal::Silence, 3},
        {3821, true, 2, 16, Signal::LeftEqualsRight, 4},
        {3820, true, 2, 16, Signal::LeftEqualsRight, 0},
        {3890, false, 2, 16, Signal::LeftEqualsRight, 0},
        {3821, true, 2, 16, Signal::OneChannelSilent, 0},
        // 8-bit silence is the byte 128: a value of 128 up to 3830, of 0 above.
        {3830, true, 2, 8, Signal::Silence, 4},  // two equal channels
        {3830, false, 2, 8, Signal::Silence, 0},
        {3831, true, 2, 8, Signal::Silence, 3},
        {3900, true, 2, 16, Signal::Silence, 3},
        {3900, false, 2, 24, Signal::Silence, 3},
    };
    for (const Expect& e : table) {
        SCOPED_TRACE(std::to_string(e.version) + (e.crc ? " CRC " : " checksum ") +
                     std::to_string(e.channels) + " channels " + std::to_string(e.bits) + " bits " +
                     fixture::SignalName(e.signal));
        const fixture::EncodedData data =
            Encode(e.version, 3000, e.channels, e.bits, e.signal, e.crc, 2000, 1000);
        EXPECT_EQ(data.frameFlags, std::vector<std::uint32_t>(2, e.special));
    }
    // From 3900 a frame without a CRC has no check word at all: silence takes no bytes, and
    // anything else cannot be stored.
    EXPECT_TRUE(Encode(3910, 1000, 2, 16, Signal::Silence, false, 2000, 1000).bytes.empty());
    EXPECT_THROW(Encode(3910, 1000, 2, 16, Signal::QuietSine, false, 2000, 1000),
                 std::runtime_error);
}

// A frame stored with a wrong check word fails alone; the frames after it read back from
// their places (reached by a jump, as after any failed frame).
TEST(LegacyFrames, AWrongCheckWordFailsItsFrameOnly) {
    const struct {
        int version;
        bool crc;
    } cases[] = {{3310, true}, {3800, false}, {3820, true},
                 {3821, true}, {3880, false}, {3920, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + (c.crc ? " CRC" : " checksum"));
        const fixture::EncodedData data =
            Encode(c.version, 2000, 2, 16, Signal::Music, c.crc, 4 * 500, 500, 1);
        std::vector<std::uint8_t> out;
        std::vector<int> failed;
        EXPECT_FALSE(reference::DecodeLegacyFrames({c.version, 2000, 2, 16, c.crc}, data.bytes,
                                                   {data.frameOffsets, data.frameBits}, 500, 500,
                                                   out, &failed));
        EXPECT_EQ(failed, std::vector<int>{1});
        const auto pcm = fixture::GeneratePcm(Signal::Music, 2, 16, 2000, 11);
        EXPECT_TRUE(std::equal(pcm.begin() + 2 * 2000, pcm.end(), out.begin() + 2 * 2000));
    }
}

// The window scheme reads a frame whole from its buffer (refilled once from the frame's
// length): a frame that does not fit is refused rather than written.
TEST(LegacyFrames, WindowSchemeFramesMustFitTheReadersBuffer) {
    EXPECT_EQ(fixture::LegacyReaderBufferBytes(3859, 9216), 262144);
    EXPECT_EQ(fixture::LegacyReaderBufferBytes(3800, 73728), 524288);
    EXPECT_EQ(fixture::LegacyReaderBufferBytes(3890, 73728), 65536);
    // The buffer holds about 50 bits a block; full-scale 24-bit stereo noise takes more: a
    // frame of 41,000 such blocks overruns its 262144 bytes at 3859, and needs no such fit
    // at 3860. (The frame sizes of real files leave room: 9216 blocks in 262144 bytes.)
    EXPECT_EQ(fixture::LegacyReaderBufferBytes(3859, 41000), 262144);
    EXPECT_THROW(Encode(3859, 1000, 2, 24, Signal::WhiteNoise, true, 41000, 41000),
                 std::runtime_error);
    EXPECT_NO_THROW(Encode(3860, 1000, 2, 24, Signal::WhiteNoise, true, 41000, 41000));
    // A loud step after a quiet stretch is one such overrun in a single value: its prefix
    // would be some 2^23 bits long.
    std::vector<std::uint8_t> step(3 * 9216, 0);
    for (std::size_t b = 5000; b < 9216; ++b) fixture::PutSample(&step[3 * b], 24, 1 << 22);
    fixture::LegacyFrameOptions options;
    EXPECT_THROW(fixture::EncodeLegacyFrames({3310, 1000, 1, 24}, options, step.data(), 9216, 9216),
                 std::runtime_error);
}

}  // namespace

namespace {

// --- Old-layout files ------------------------------------------------------------------------

std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int k = bytes - 1; k >= 0; --k) v = (v << 8) | b[at + static_cast<std::size_t>(k)];
    return v;
}

struct FileCase {
    const char* name;
    int version;
    int level;
    int bits;
    int channels;
    Signal signal;
    std::int64_t blocks;
    bool frameCrc;
    bool peakLevel;
    bool seekElements;
    bool storeHeader;
};

class LegacyFileLayout : public testing::TestWithParam<FileCase> {};

// The header fields, the optional fields, the seek table and (up to 3800) the seek bit
// table of a written file, and its frames read back from where those tables point.
TEST_P(LegacyFileLayout, TablesPointAtFramesThatReadBack) {
    const FileCase& c = GetParam();
    const auto pcm = fixture::GeneratePcm(c.signal, c.channels, c.bits, c.blocks, 21);
    // A chunk of odd size before the audio: the frames start off the file's word grid.
    fixture::WavLayout layout;
    layout.chunksBeforeData = fixture::Chunk("LIST", std::vector<std::uint8_t>(7, 0x41));
    const fixture::PcmAudio audio =
        fixture::ParseWav(fixture::BuildWav(c.channels, c.bits, 22050, pcm, layout));
    fixture::WriterOptions options;
    options.version = c.version;
    options.level = c.level;
    options.frameCrc = c.frameCrc;
    options.peakLevel = c.peakLevel;
    options.seekElements = c.seekElements;
    options.storeHeader = c.storeHeader;
    const std::vector<std::uint8_t> file = fixture::WriteApe(audio, options);

    ASSERT_EQ(Le(file, 4, 2), static_cast<std::uint32_t>(c.version));
    EXPECT_EQ(Le(file, 6, 2), static_cast<std::uint32_t>(c.level));
    const std::uint32_t flags = Le(file, 8, 2);
    EXPECT_EQ((flags & 0x02) != 0, c.frameCrc);
    EXPECT_EQ((flags & 0x04) != 0, c.peakLevel);
    EXPECT_EQ((flags & 0x10) != 0, c.seekElements);
    EXPECT_EQ((flags & 0x20) != 0, !c.storeHeader);
    EXPECT_EQ(flags & 0x09, c.bits == 8 ? 1U : c.bits == 24 ? 8U : 0U);
    EXPECT_EQ(Le(file, 10, 2), static_cast<std::uint32_t>(c.channels));
    const std::int32_t frame = fixture::BlocksPerFrameFor(options);
    const std::uint32_t frames = Le(file, 24, 4);
    ASSERT_EQ(frames, static_cast<std::uint32_t>((c.blocks + frame - 1) / frame));
    const auto finalBlocks = static_cast<std::int32_t>(Le(file, 28, 4));
    EXPECT_EQ((frames - 1) * static_cast<std::int64_t>(frame) + finalBlocks, c.blocks);

    std::size_t at = 32 + (c.peakLevel ? 4 : 0);
    if (c.seekElements) {
        EXPECT_EQ(Le(file, at, 4), frames);
        at += 4;
    }
    if (c.storeHeader) {
        EXPECT_EQ(Le(file, 16, 4), audio.header.size());
        EXPECT_TRUE(std::equal(audio.header.begin(), audio.header.end(), file.begin() + at));
        at += audio.header.size();
    }
    reference::FramePlaces places;
    for (std::uint32_t f = 0; f < frames; ++f) places.bytes.push_back(Le(file, at + 4 * f, 4));
    at += 4 * frames;
    const std::uint32_t first = places.bytes[0];
    for (std::uint32_t& b : places.bytes) b -= first;
    if (c.version <= 3800) {
        places.bits.assign(file.begin() + static_cast<std::ptrdiff_t>(at),
                           file.begin() + static_cast<std::ptrdiff_t>(at + frames));
        at += frames;
    } else {
        places.bits.assign(frames, 0);
    }
    ASSERT_EQ(first, at) << "the first frame follows the tables";
    const std::vector<std::uint8_t> data(
        file.begin() + static_cast<std::ptrdiff_t>(at),
        file.end() - static_cast<std::ptrdiff_t>(audio.trailing.size()));
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(reference::DecodeLegacyFrames({c.version, c.level, c.channels, c.bits, c.frameCrc},
                                              data, places, frame, finalBlocks, out));
    EXPECT_TRUE(out == pcm);
}

const FileCase kFileCases[] = {
    {"V3310Level4000", 3310, 4000, 16, 2, Signal::Music, 9216 + 500, true, true, true, true},
    {"V3800Level4000LongFrames", 3800, 4000, 8, 1, Signal::QuietSine, 73728 + 100, true, true,
     false, true},
    {"V3800Level3000", 3800, 3000, 24, 2, Signal::Music, 2 * 9216, false, false, true, true},
    {"V3801NoOptionalFields", 3801, 3000, 24, 1, Signal::WhiteNoise, 9216 + 1, false, false, false,
     false},
    {"V3900RangeCoded", 3900, 2000, 16, 2, Signal::Music, 4000, true, true, true, true},
    {"V3920SilentWithoutCrc", 3920, 1000, 8, 2, Signal::Silence, 73728 + 9, false, true, true,
     false},
};

std::string FileCaseName(const testing::TestParamInfo<FileCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Files, LegacyFileLayout, testing::ValuesIn(kFileCases), FileCaseName);

TEST(LegacyVersions, FrameSizeFollowsVersionAndLevel) {
    const struct {
        int version;
        int level;
        std::int32_t blocks;
    } table[] = {{3799, 4000, 9216}, {3800, 4000, 73728}, {3800, 3000, 9216},
                 {3890, 1000, 9216}, {3900, 1000, 73728}, {3920, 4000, 73728}};
    for (const auto& t : table) {
        fixture::WriterOptions options;
        options.version = t.version;
        options.level = t.level;
        EXPECT_EQ(fixture::BlocksPerFrameFor(options), t.blocks) << t.version << " " << t.level;
    }
    EXPECT_FALSE(fixture::VersionSupported(3891));  // no reader decodes 3891 to 3899
    EXPECT_FALSE(fixture::VersionSupported(3925));
    EXPECT_TRUE(fixture::VersionSupported(0));
    EXPECT_FALSE(fixture::LevelSupportedFor(5000, 3920));
}

}  // namespace
