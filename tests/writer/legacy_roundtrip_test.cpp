// Round trips of legacy files through the codec: writer files of a version on each side of
// every threshold below 3930, every level, sample size, channel count and frame check decode
// to exactly their input, from the start, after seeks and through link-file ranges; and damage
// in one frame costs that frame only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "roundtrip_support.h"
#include "support/test_files.h"

namespace {

using fixture::Signal;
using roundtrip::Bytes;

const int kLegacyVersions[] = {3310, 3320, 3599, 3600, 3699, 3700, 3799, 3800, 3820, 3821,
                               3830, 3831, 3859, 3860, 3880, 3881, 3890, 3900, 3910, 3920};

struct LegacyCase {
    int version;
    int level;
};

std::string LegacyName(const testing::TestParamInfo<LegacyCase>& info) {
    return "v" + std::to_string(info.param.version) + "_l" + std::to_string(info.param.level);
}

// One file of the matrix: the form, and what varies with it.
struct FileForm {
    int bits;
    int channels;
    bool frameCrc;
    Signal signal;
    std::int64_t blocks;
    bool storeHeader;
    bool optionalFields;  // the peak level and seek element count
};

// The signals take turns over the files of a version and level, so that each version meets
// all of them. Frames without a CRC hold only silence from 3900 on, and a loud step after a
// quiet stretch has no code below 3881 at 16 and 24 bits: those files take other signals.
FileForm FormFor(const LegacyCase& c, int index, int bits, int channels, bool frameCrc,
                 std::int32_t frame) {
    const std::vector<Signal> signals = fixture::AllSignals();
    FileForm form{bits, channels, frameCrc, Signal::Music, 0, index % 3 != 0, index % 2 == 0};
    form.signal =
        signals[static_cast<std::size_t>(index + c.version + c.level / 1000) % signals.size()];
    if (!frameCrc && c.version >= 3900)
        form.signal = Signal::Silence;
    const bool loudStep =
        form.signal == Signal::SquareClip || form.signal == Signal::BurstAfterSilence;
    if (loudStep && bits > 8 && c.version <= 3880)
        form.signal = Signal::QuietSine;
    // Files of two frames with a short or a filled last frame; with frames of 73728 blocks,
    // one short frame, and a filled one once per version and level.
    if (frame < 20000)
        form.blocks = index % 2 == 0 ? frame + 777 + index : 2 * frame;
    else
        form.blocks = index == 5 ? frame : 2000 + 37 * index;
    return form;
}

// Writes one file of the matrix and checks it: the whole file in calls of odd sizes, seeks,
// and a link-file range. (A function of its own, so that a failed form leaves the others to run.)
void CheckForm(const LegacyCase& c, const FileForm& form, std::uint32_t seed) {
    fixture::WriterOptions options;
    options.version = c.version;
    options.level = c.level;
    options.frameCrc = form.frameCrc;
    options.storeHeader = form.storeHeader;
    options.peakLevel = form.optionalFields;
    options.seekElements = form.optionalFields;
    const fixture::PcmAudio audio =
        roundtrip::MakeAudio(form.signal, form.channels, form.bits, form.blocks, seed);
    testing_support::TempDir dir;
    const std::string path = dir.file("image.ape");
    ape::CodecError error = 1;
    auto decoder = roundtrip::WriteAndOpen(path, fixture::WriteApe(audio, options), &error);
    ASSERT_EQ(error, 0);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->Query(ape::Version), c.version);
    EXPECT_EQ(decoder->Query(ape::TotalBlocks), form.blocks);
    EXPECT_EQ(decoder->Query(ape::BlocksPerFrame), fixture::BlocksPerFrameFor(options));
    EXPECT_EQ(decoder->Query(ape::Channels), form.channels);
    EXPECT_EQ(decoder->Query(ape::BitsPerSample), form.bits);
    const std::int32_t align = audio.blockAlign();
    std::vector<ape::CodecError> results;
    std::int64_t retrieved = 0;
    const Bytes out =
        roundtrip::DecodeAll(*decoder, form.blocks, align, 4093, &results, &retrieved);
    EXPECT_EQ(retrieved, form.blocks);
    EXPECT_TRUE(std::all_of(results.begin(), results.end(), [](ape::CodecError e) {
        return e == 0;
    })) << "a frame failed its check";
    if (out != audio.data) {
        std::size_t first = 0;
        while (first < out.size() && out[first] == audio.data[first]) ++first;
        FAIL() << "decoded bytes differ from block " << first / static_cast<std::size_t>(align);
    }

    // Seeks: the last block, the first, and two anywhere; in a file of one long frame, where
    // every seek decodes the whole frame again, the last block and one anywhere.
    std::mt19937 random(seed);
    const auto span = static_cast<std::uint32_t>(form.blocks);
    auto anywhere = [&]() { return static_cast<std::int64_t>(random() % span); };
    const bool oneLongFrame =
        form.blocks > 20000 && form.blocks == fixture::BlocksPerFrameFor(options);
    std::vector<std::int64_t> targets = {form.blocks - 1, anywhere()};
    if (!oneLongFrame) {
        targets.push_back(0);
        targets.push_back(anywhere());
    }
    for (std::int64_t target : targets) {
        ASSERT_EQ(decoder->SeekToBlock(static_cast<std::int32_t>(target)), 0)
            << "seek to " << target;
        const std::int64_t count = std::min<std::int64_t>(500, form.blocks - target);
        Bytes slice(static_cast<std::size_t>(count * align));
        std::int32_t got = 0;
        EXPECT_EQ(decoder->DecodeBlocks(slice.data(), static_cast<std::int32_t>(count), &got), 0);
        ASSERT_EQ(got, count);
        EXPECT_TRUE(std::equal(slice.begin(), slice.end(), audio.data.begin() + target * align))
            << "after a seek to block " << target;
    }

    if (oneLongFrame)
        return;  // the other files of the version and level take the link-file range

    // A link file naming a stretch of the image.
    std::int64_t start = anywhere(), finish = anywhere() + 1;
    if (start > finish)
        std::swap(start, finish);
    roundtrip::ExpectLinkRangeDecodes(dir.file("part.apl"), start, finish, audio);
}

class LegacyRoundTrip : public testing::TestWithParam<LegacyCase> {};

TEST_P(LegacyRoundTrip, EveryFormDecodesExactlyWithEveryFrameChecked) {
    const LegacyCase& c = GetParam();
    fixture::WriterOptions options;
    options.version = c.version;
    options.level = c.level;
    const std::int32_t frame = fixture::BlocksPerFrameFor(options);
    int index = 0;
    for (int bits : {8, 16, 24}) {
        for (int channels : {1, 2}) {
            for (bool crc : {true, false}) {
                const FileForm form = FormFor(c, index, bits, channels, crc, frame);
                SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) +
                             " channels, " + (crc ? "CRC, " : "checksum, ") +
                             fixture::SignalName(form.signal) + ", " + std::to_string(form.blocks) +
                             " blocks");
                CheckForm(c, form, static_cast<std::uint32_t>(c.version + c.level + index));
                ++index;
            }
        }
    }
}

std::vector<LegacyCase> LegacyCases() {
    std::vector<LegacyCase> cases;
    for (int version : kLegacyVersions)
        for (int level = 1000; level <= 4000; level += 1000) cases.push_back({version, level});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Versions, LegacyRoundTrip, testing::ValuesIn(LegacyCases()), LegacyName);

// The special frames of every version: silent frames (coded as such where the frame check
// lets a frame say so, by a special word or a checksum of 0, and in full elsewhere), equal
// channels coded once, and one channel silent, over every form. The level takes turns.
void CheckSpecialForm(const fixture::WriterOptions& options, int bits, int channels,
                      Signal signal) {
    const std::int32_t frame = fixture::BlocksPerFrameFor(options);
    const std::int64_t blocks = frame < 20000 ? frame + 300 : 1500;
    const fixture::PcmAudio audio = roundtrip::MakeAudio(signal, channels, bits, blocks, 3);
    testing_support::TempDir dir;
    const std::string path = dir.file("special.ape");
    ape::CodecError error = 1;
    auto decoder = roundtrip::WriteAndOpen(path, fixture::WriteApe(audio, options), &error);
    ASSERT_TRUE(decoder) << error;
    std::vector<ape::CodecError> results;
    std::int64_t retrieved = 0;
    const Bytes out =
        roundtrip::DecodeAll(*decoder, blocks, audio.blockAlign(), 8191, &results, &retrieved);
    EXPECT_EQ(retrieved, blocks);
    EXPECT_TRUE(std::all_of(results.begin(), results.end(), [](ape::CodecError e) {
        return e == 0;
    })) << "a frame failed its check";
    EXPECT_TRUE(out == audio.data);
}

class LegacySpecialFrames : public testing::TestWithParam<int> {};

TEST_P(LegacySpecialFrames, DecodeExactly) {
    const int version = GetParam();
    int index = 0;
    for (int bits : {8, 16, 24}) {
        for (int channels : {1, 2}) {
            for (bool crc : {true, false}) {
                for (Signal signal :
                     {Signal::Silence, Signal::LeftEqualsRight, Signal::OneChannelSilent}) {
                    const int level = 1000 + 1000 * (index++ % 4);
                    if (!crc && version >= 3900 && signal != Signal::Silence)
                        continue;
                    fixture::WriterOptions options;
                    options.version = version;
                    options.level = level;
                    options.frameCrc = crc;
                    SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) +
                                 " channels, " + (crc ? "CRC, " : "checksum, ") +
                                 fixture::SignalName(signal) + ", level " +
                                 std::to_string(options.level));
                    CheckSpecialForm(options, bits, channels, signal);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, LegacySpecialFrames, testing::ValuesIn(kLegacyVersions),
                         [](const testing::TestParamInfo<int>& param) {
                             return "v" + std::to_string(param.param);
                         });

// Three frames, the middle one damaged: by a byte changed inside it, or by a wrong check word
// from the writer. The call that meets it reports the failure; the frames around it decode
// exactly, read in order (the next frame is reached through the seek tables, at its bit up
// to 3800) and after seeks; a seek into the damaged frame fails.
void CheckDamage(int version, bool changedByte) {
    fixture::WriterOptions options;
    options.version = version;
    options.level = 2000;
    options.frameCrc = version >= 3900 || version % 2 == 0;
    options.damageFrame = changedByte ? -1 : 1;
    const std::int32_t frame = fixture::BlocksPerFrameFor(options);
    const std::int64_t blocks = 2LL * frame + 100;
    const int channels = frame < 20000 ? 2 : 1;  // long frames: one channel keeps it quick
    const fixture::PcmAudio audio = roundtrip::MakeAudio(Signal::Music, channels, 16, blocks,
                                                         static_cast<std::uint32_t>(version));
    Bytes file = fixture::WriteApe(audio, options);
    testing_support::TempDir dir;
    const std::string path = dir.file("damaged.ape");
    roundtrip::WriteFile(path, file);
    ape::CodecError error = 1;
    auto probe = roundtrip::Open(path, &error);
    ASSERT_TRUE(probe);
    if (changedByte) {
        const auto from = static_cast<std::size_t>(probe->Query(ape::SeekByte, 1));
        const auto to = static_cast<std::size_t>(probe->Query(ape::SeekByte, 2));
        ASSERT_LT(from + 8, to);
        file[(from + to) / 2] ^= 0x10;
        roundtrip::WriteFile(path, file);
    }
    probe.reset();

    auto decoder = roundtrip::Open(path, &error);
    ASSERT_TRUE(decoder);
    const std::int32_t align = audio.blockAlign();
    auto frameBytes = [&](std::int64_t f, std::int64_t count) {
        return Bytes(audio.data.begin() + f * frame * align,
                     audio.data.begin() + (f * frame + count) * align);
    };
    Bytes chunk(static_cast<std::size_t>(frame) * static_cast<std::size_t>(align));
    std::int32_t got = -1;
    ASSERT_EQ(decoder->DecodeBlocks(chunk.data(), frame, &got), 0);
    ASSERT_EQ(got, frame);
    EXPECT_TRUE(chunk == frameBytes(0, frame));
    EXPECT_EQ(decoder->DecodeBlocks(chunk.data(), frame, &got), ape::ErrorGeneral)
        << "frame 1 passed";
    // Whatever stood in for the damaged frame, the next call brings the last frame.
    got = -1;
    EXPECT_EQ(decoder->DecodeBlocks(chunk.data(), 100, &got), 0);
    ASSERT_EQ(got, 100);
    EXPECT_TRUE(std::equal(chunk.begin(), chunk.begin() + 100 * align, frameBytes(2, 100).begin()));

    EXPECT_EQ(decoder->SeekToBlock(frame + 7), ape::ErrorGeneral)
        << "a seek into the damaged frame";
    for (std::int64_t f : {2, 0}) {
        ASSERT_EQ(decoder->SeekToBlock(static_cast<std::int32_t>(f * frame)), 0);
        EXPECT_EQ(decoder->DecodeBlocks(chunk.data(), 100, &got), 0);
        ASSERT_EQ(got, 100);
        EXPECT_TRUE(
            std::equal(chunk.begin(), chunk.begin() + 100 * align, frameBytes(f, 100).begin()))
            << "after a seek to frame " << f;
    }
}

class LegacyDamage : public testing::TestWithParam<int> {};

TEST_P(LegacyDamage, ADamagedFrameCostsThatFrameOnly) {
    for (bool changedByte : {true, false}) {
        SCOPED_TRACE(changedByte ? "a changed byte" : "a wrong check word");
        CheckDamage(GetParam(), changedByte);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, LegacyDamage, testing::ValuesIn(kLegacyVersions),
                         [](const testing::TestParamInfo<int>& param) {
                             return "v" + std::to_string(param.param);
                         });

}  // namespace
