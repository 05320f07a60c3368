// The fixture writer on its own: its CRC, its range coder on extreme values, and whole
// frame sequences read back by a small reference reading of the documented decoding rules,
// over every version band, level, sample size and channel count.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "reference_decoder.h"
#include "support/test_files.h"
#include "writer/lib/frame_crc32.h"
#include "writer/lib/frame_encoder.h"
#include "writer/lib/signal_generator.h"
#include "writer/lib/wav_file.h"

namespace {

using fixture::Signal;

TEST(WriterCrc, MatchesTheStandardCheckValue) {
    const std::string text = "123456789";
    EXPECT_EQ(fixture::Crc32(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
              0xCBF43926U);
    EXPECT_EQ(fixture::FrameCheck(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
              0xCBF43926U >> 1);
}

struct CoreCase {
    int version;
    int level;
    int bits;
    int channels;
    Signal signal;
    std::int32_t blocksPerFrame;
    std::int64_t blocks;
};

std::string CoreName(const testing::TestParamInfo<CoreCase>& info) {
    const CoreCase& c = info.param;
    return "v" + std::to_string(c.version) + "_l" + std::to_string(c.level) + "_" +
           std::to_string(c.bits) + "bit_" + (c.channels == 2 ? "stereo_" : "mono_") +
           fixture::SignalName(c.signal) + "_" + std::to_string(c.blocks);
}

class WriterAgainstReference : public testing::TestWithParam<CoreCase> {};

TEST_P(WriterAgainstReference, FramesReadBackExactly) {
    const CoreCase& c = GetParam();
    fixture::StreamFormat format;
    format.version = c.version;
    format.level = c.level;
    format.bits = c.bits;
    format.channels = c.channels;
    const auto pcm = fixture::GeneratePcm(c.signal, c.channels, c.bits, c.blocks,
                                          static_cast<std::uint32_t>(c.version + c.level + c.bits));
    const fixture::EncodedData data =
        fixture::EncodeFrames(format, pcm.data(), c.blocks, c.blocksPerFrame);
    const std::int64_t frames = (c.blocks + c.blocksPerFrame - 1) / c.blocksPerFrame;
    ASSERT_EQ(data.frameOffsets.size(), static_cast<std::size_t>(frames));
    std::vector<std::uint8_t> out;
    const reference::Stream stream{c.version, c.level, c.channels, c.bits};
    const auto finalBlocks = static_cast<std::int32_t>(c.blocks - (frames - 1) * c.blocksPerFrame);
    reference::Counts counts;
    EXPECT_TRUE(reference::DecodeFrames(stream, data.bytes, data.frameOffsets, c.blocksPerFrame,
                                        finalBlocks, out, nullptr, &counts));
    ASSERT_EQ(out.size(), pcm.size());
    EXPECT_TRUE(out == pcm);
    // The writer's account of its rarer codings is what the reading met.
    EXPECT_EQ(counts.escapes, data.coding.escapes);
    EXPECT_EQ(counts.twoStepBases, data.coding.wideValues);
}

std::vector<CoreCase> CoreCases() {
    std::vector<CoreCase> cases;
    const int versions[] = {3930, 3950, 3951, 3990};
    for (int version : versions) {
        for (int level = 1000; level <= 5000; level += 1000) {
            if (level == 5000 && version < 3950)
                continue;
            for (int bits : {8, 16, 24}) {
                for (int channels : {1, 2}) {
                    for (Signal s : {Signal::Music, Signal::WhiteNoise}) {
                        cases.push_back({version, level, bits, channels, s, 700, 1400});
                    }
                }
            }
        }
    }
    // Loud values while the coder is adapted to silence, in both codings.
    for (int version : {3951, 3990, 4000}) {
        for (int bits : {8, 16, 24}) {
            cases.push_back({version, 2000, bits, 2, Signal::BurstAfterSilence, 1000, 2500});
            cases.push_back({version, 5000, bits, 1, Signal::BurstAfterSilence, 1024, 3072});
        }
    }
    // Special frames, and frames ending right where the next begins in the old bit layout.
    for (int version : {3940, 3950, 3960, 3980}) {
        for (Signal s : {Signal::Silence, Signal::LeftEqualsRight, Signal::OneChannelSilent,
                         Signal::SquareClip, Signal::QuietSine}) {
            cases.push_back({version, 2000, 16, 2, s, 300, 1000});
            cases.push_back({version, 3000, 8, 1, s, 64, 640});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Matrix, WriterAgainstReference, testing::ValuesIn(CoreCases()), CoreName);

// In files up to 3950 the last two bytes of a frame are also the first two of the next.
// Every way a frame can end (the decoder stepping over none, one, two or three bytes at the
// end) is reached here, and each file still reads back exactly.
TEST(WriterFrameEnds, EveryKindOfFrameEndReadsBack) {
    for (int version : {3930, 3950}) {
        SCOPED_TRACE(version);
        std::uint64_t steps[4] = {};
        for (Signal signal : fixture::AllSignals()) {
            for (int bits : {8, 16}) {
                fixture::StreamFormat format;
                format.version = version;
                format.level = 1000;
                format.bits = bits;
                format.channels = 1;
                const std::int64_t blocks = 64 * 40;
                const auto pcm = fixture::GeneratePcm(signal, 1, bits, blocks, 77);
                const fixture::EncodedData data =
                    fixture::EncodeFrames(format, pcm.data(), blocks, 64);
                for (int i = 0; i < 4; ++i) steps[i] += data.coding.finishSteps[i];
                std::vector<std::uint8_t> out;
                EXPECT_TRUE(reference::DecodeFrames({version, 1000, 1, bits}, data.bytes,
                                                    data.frameOffsets, 64, 64, out));
                EXPECT_TRUE(out == pcm) << fixture::SignalName(signal) << " " << bits;
            }
        }
        for (int i = 0; i < 4; ++i) EXPECT_GT(steps[i], 0U) << "frame ends stepping over " << i;
    }
}

// Special frames: silence is not coded at all, equal channels are coded once.
TEST(WriterSpecialFrames, ChosenByWhatTheFrameHolds) {
    struct Expect {
        int channels;
        Signal signal;
        std::uint32_t flags;
    };
    const Expect table[] = {
        {2, Signal::Silence, fixture::kFrameSilentStereo},
        {1, Signal::Silence, fixture::kFrameSilentMono},
        {2, Signal::LeftEqualsRight, fixture::kFrameSingleCoded},
        {1, Signal::LeftEqualsRight, 0},
        {2, Signal::OneChannelSilent, 0},
        {2, Signal::Music, 0},
    };
    for (const Expect& e : table) {
        SCOPED_TRACE(std::to_string(e.channels) + " channels, " + fixture::SignalName(e.signal));
        fixture::StreamFormat format;
        format.channels = e.channels;
        format.bits = 8;
        const auto pcm = fixture::GeneratePcm(e.signal, e.channels, 8, 3000, 2);
        const fixture::EncodedData data = fixture::EncodeFrames(format, pcm.data(), 3000, 1000);
        EXPECT_EQ(data.frameFlags, std::vector<std::uint32_t>(3, e.flags));
        if (e.signal == Signal::Silence) {
            EXPECT_LE(data.bytes.size(), 3U * 16U);
        }
    }
}

// The loud signals reach the rare codings, and read back. Before 3990: escapes (at each
// frame start, before the scale has grown, and on peaks) and, at 24 bits, values with more
// than 16 extra bits. From 3990: escapes where a value dwarfs the pivot (at frame starts for
// loud 24-bit signals, on a burst after silence at any size), overflows that need the high
// 16-bit field (a 16- or 24-bit burst against the smallest pivot), and the two-step base of
// a pivot of 65536 or more (loud 24-bit signals).
TEST(WriterSignals, LoudSignalsReachTheRareCodings) {
    struct Expect {
        int version;
        int bits;
        int channels;
        Signal signal;
        bool escapes;
        bool highOverflows;
        bool wide;
    };
    const Expect table[] = {
        {3980, 24, 2, Signal::WhiteNoise, true, false, true},
        {3980, 24, 1, Signal::SquareClip, true, false, true},
        {3980, 16, 2, Signal::QuietSine, false, false, false},
        {3990, 24, 2, Signal::WhiteNoise, true, false, true},
        {3990, 24, 1, Signal::SquareClip, true, false, true},
        {3990, 16, 2, Signal::QuietSine, false, false, false},
        {3990, 16, 2, Signal::Music, false, false, false},
        {4000, 24, 2, Signal::WhiteNoise, true, false, true},
        {3990, 16, 2, Signal::BurstAfterSilence, true, true, false},
        {3990, 8, 1, Signal::BurstAfterSilence, true, false, false},
        {4000, 24, 1, Signal::BurstAfterSilence, true, true, true},
    };
    for (const Expect& e : table) {
        SCOPED_TRACE(std::to_string(e.version) + ", " + std::to_string(e.bits) + " bits, " +
                     fixture::SignalName(e.signal));
        fixture::StreamFormat format;
        format.version = e.version;
        format.bits = e.bits;
        format.channels = e.channels;
        format.level = 3000;
        const auto pcm = fixture::GeneratePcm(e.signal, e.channels, e.bits, 4000, 1);
        const fixture::EncodedData data = fixture::EncodeFrames(format, pcm.data(), 4000, 1000);
        EXPECT_EQ(data.coding.escapes > 0, e.escapes) << data.coding.escapes;
        EXPECT_EQ(data.coding.highOverflows > 0, e.highOverflows) << data.coding.highOverflows;
        EXPECT_EQ(data.coding.wideValues > 0, e.wide) << data.coding.wideValues;
        std::vector<std::uint8_t> out;
        reference::Counts counts;
        EXPECT_TRUE(reference::DecodeFrames({e.version, 3000, e.channels, e.bits}, data.bytes,
                                            data.frameOffsets, 1000, 1000, out, nullptr, &counts));
        EXPECT_TRUE(out == pcm);
        EXPECT_EQ(counts.escapes, data.coding.escapes);
        EXPECT_EQ(counts.twoStepBases, data.coding.wideValues);
    }
}

}  // namespace

namespace {

// WAV input as apewrite reads it: the bytes before the audio, whole blocks, everything after.
TEST(WriterWavInput, SplitsHeaderBlocksAndTrailing) {
    std::vector<std::uint8_t> pcm = fixture::GeneratePcm(Signal::Music, 1, 8, 101, 3);
    fixture::WavLayout layout;
    layout.chunksBeforeData = fixture::Chunk("LIST", std::vector<std::uint8_t>(5, 0x41));
    layout.chunksAfterData = fixture::Chunk("cue ", std::vector<std::uint8_t>(4, 0x42));
    layout.extensibleFormat = true;
    const std::vector<std::uint8_t> wav = fixture::BuildWav(1, 8, 8000, pcm, layout);
    const fixture::PcmAudio audio = fixture::ParseWav(wav);
    EXPECT_EQ(audio.channels, 1);
    EXPECT_EQ(audio.bits, 8);
    EXPECT_EQ(audio.sampleRate, 8000);
    EXPECT_TRUE(audio.data == pcm);
    // RIFF header 12, format chunk 8 + 40, LIST chunk 8 + 5 + pad, data chunk header 8.
    EXPECT_EQ(audio.header.size(), 12U + 48U + 14U + 8U);
    // The pad byte of the odd data chunk and the cue chunk.
    EXPECT_EQ(audio.trailing.size(), 1U + 12U);
    std::vector<std::uint8_t> joined = audio.header;
    joined.insert(joined.end(), audio.data.begin(), audio.data.end());
    joined.insert(joined.end(), audio.trailing.begin(), audio.trailing.end());
    EXPECT_TRUE(joined == wav);
}

TEST(WriterWavInput, DataSizePastTheEndIsCutToWholeBlocks) {
    std::vector<std::uint8_t> pcm = fixture::GeneratePcm(Signal::WhiteNoise, 2, 24, 10, 3);
    std::vector<std::uint8_t> wav = fixture::BuildWav(2, 24, 96000, pcm);
    wav.resize(wav.size() - 7);  // the last block is cut short; the size field still claims it
    const fixture::PcmAudio audio = fixture::ParseWav(wav);
    EXPECT_EQ(audio.blocks(), 8);
    EXPECT_EQ(audio.trailing.size(), 5U);  // 60 - 7 bytes left: 8 blocks and 5 bytes
}

TEST(WriterWavInput, RefusesWhatCannotBeCoded) {
    const std::vector<std::uint8_t> pcm(64, 0);
    struct Bad {
        const char* what;
        std::vector<std::uint8_t> file;
    };
    std::vector<std::uint8_t> float32 = fixture::BuildWav(2, 16, 44100, pcm);
    float32[20] = 3;  // format tag 3: floating point
    std::vector<std::uint8_t> noData = fixture::BuildWav(2, 16, 44100, pcm);
    noData[36] = 'D';
    const std::vector<Bad> cases = {
        {"three channels", fixture::BuildWav(3, 16, 44100, pcm)},
        {"32 bits", fixture::BuildWav(1, 32, 44100, pcm)},
        {"float", float32},
        {"no data chunk", noData},
        {"not RIFF", std::vector<std::uint8_t>(100, 0)},
        {"truncated", std::vector<std::uint8_t>(float32.begin(), float32.begin() + 30)},
    };
    for (const Bad& bad : cases) {
        EXPECT_THROW(fixture::ParseWav(bad.file), std::runtime_error) << bad.what;
    }
}

}  // namespace

namespace {

std::uint32_t Le32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The reference reading that checks the writer is itself checked on files made by other
// software: every frame passes its check and begins where the previous one ended, and the
// audio is not silence. Between them the files take the escape and the two-step base.
TEST(WriterReference, ReadsARealFile) {
    struct RealFile {
        const char* name;
        std::uint32_t frames;
        std::uint32_t blocks;
    };
    const RealFile files[] = {
        {"v3990-l3000-stereo16.ape", 3, 156556},
        {"v3990-l5000-stereo16.ape", 1, 93624},
        {"v3990-l2000-mono24-48k.ape", 4, 240000},
        {"v3990-l2000-mono8-22k.ape", 1, 7119},
    };
    reference::Counts total;
    for (const RealFile& real : files) {
        SCOPED_TRACE(real.name);
        std::ifstream in(testing_support::RealFixture(real.name), std::ios::binary);
        ASSERT_TRUE(in);
        const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
        ASSERT_GT(file.size(), 200U);
        const int version = file[4] | (file[5] << 8);
        const std::size_t header = Le32At(file, 8);
        const int level = file[header] | (file[header + 1] << 8);
        const auto blocksPerFrame = static_cast<std::int32_t>(Le32At(file, header + 4));
        const auto finalBlocks = static_cast<std::int32_t>(Le32At(file, header + 8));
        const std::uint32_t frames = Le32At(file, header + 12);
        const int bits = file[header + 16];
        const int channels = file[header + 18];
        ASSERT_EQ(frames, real.frames);
        const std::size_t seekTable = header + Le32At(file, 12);
        std::vector<std::uint32_t> offsets;
        for (std::uint32_t f = 0; f < frames; ++f)
            offsets.push_back(Le32At(file, seekTable + 4 * f) - Le32At(file, seekTable));
        const std::vector<std::uint8_t> data(file.begin() + Le32At(file, seekTable), file.end());
        std::vector<std::uint8_t> pcm;
        std::vector<int> failed;
        reference::Counts counts;
        EXPECT_TRUE(reference::DecodeFrames({version, level, channels, bits}, data, offsets,
                                            blocksPerFrame, finalBlocks, pcm, &failed, &counts));
        EXPECT_TRUE(failed.empty());
        EXPECT_EQ(pcm.size(), static_cast<std::size_t>(real.blocks) * channels * (bits / 8));
        const std::uint8_t quiet = bits == 8 ? 128 : 0;
        EXPECT_TRUE(std::any_of(pcm.begin(), pcm.end(), [&](std::uint8_t b) { return b != quiet; }))
            << "the audio decoded to silence";
        total.escapes += counts.escapes;
        total.twoStepBases += counts.twoStepBases;
        RecordProperty(std::string(real.name) + " escapes", std::to_string(counts.escapes));
        RecordProperty(std::string(real.name) + " two-step bases",
                       std::to_string(counts.twoStepBases));
    }
    EXPECT_GT(total.escapes, 0U);
    EXPECT_GT(total.twoStepBases, 0U);
}

}  // namespace
