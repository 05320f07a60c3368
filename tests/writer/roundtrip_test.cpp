// Round trips through the codec: files from the fixture writer over every version band,
// level, sample size, channel count and test signal decode to exactly their input, with
// every frame passing its check, from the start, after seeks, and through link-file ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "roundtrip_support.h"
#include "support/test_files.h"
#include "writer/lib/frame_encoder.h"

namespace {

using fixture::Signal;
using roundtrip::Bytes;

struct Case {
    int version;
    int level;
    int bits;
    int channels;
    Signal signal;
    std::int32_t blocksPerFrame;  // 0: the default of the version and level
    std::int64_t blocks;
    int seeks;  // random seeks (and one link-file range when not 0)
};

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    const Case& c = info.param;
    std::string name = "v" + std::to_string(c.version) + "_l" + std::to_string(c.level) + "_" +
                       std::to_string(c.bits) + "bit_" + (c.channels == 2 ? "stereo_" : "mono_") +
                       fixture::SignalName(c.signal) + "_";
    name += c.blocksPerFrame == 0 ? std::string("defaultframes")
                                  : "frames" + std::to_string(c.blocksPerFrame);
    name += "_" + std::to_string(c.blocks);
    return name;
}

class RoundTrip : public testing::TestWithParam<Case> {};

TEST_P(RoundTrip, DecodesExactlyWithEveryFrameChecked) {
    const Case& c = GetParam();
    const auto seed = static_cast<std::uint32_t>(c.version * 31 + c.level + c.bits * 7 +
                                                 c.channels + static_cast<int>(c.signal) * 1000);
    const fixture::PcmAudio audio =
        roundtrip::MakeAudio(c.signal, c.channels, c.bits, c.blocks, seed);
    fixture::WriterOptions options;
    options.version = c.version;
    options.level = c.level;
    options.blocksPerFrame = c.blocksPerFrame;
    options.storeHeader = (seed & 1U) != 0;

    testing_support::TempDir dir;
    const std::string path = dir.file("image.ape");
    ape::CodecError error = 1;
    auto decoder = roundtrip::WriteAndOpen(path, fixture::WriteApe(audio, options), &error);
    ASSERT_EQ(error, 0);
    ASSERT_TRUE(decoder);
    const std::int32_t align = audio.blockAlign();
    EXPECT_EQ(decoder->Query(ape::TotalBlocks), c.blocks);
    EXPECT_EQ(decoder->Query(ape::BlocksPerFrame), fixture::BlocksPerFrameFor(options));
    EXPECT_EQ(decoder->Query(ape::Channels), c.channels);
    EXPECT_EQ(decoder->Query(ape::BitsPerSample), c.bits);

    std::vector<ape::CodecError> results;
    std::int64_t retrieved = 0;
    const Bytes out = roundtrip::DecodeAll(*decoder, c.blocks, align, 1531, &results, &retrieved);
    EXPECT_EQ(retrieved, c.blocks);
    EXPECT_TRUE(std::all_of(results.begin(), results.end(), [](ape::CodecError e) {
        return e == 0;
    })) << "a frame failed its check";
    ASSERT_EQ(out.size(), audio.data.size());
    if (out != audio.data) {
        std::size_t first = 0;
        while (out[first] == audio.data[first]) ++first;
        FAIL() << "decoded bytes differ from block " << first / static_cast<std::size_t>(align);
    }
    if (c.seeks == 0)
        return;

    std::mt19937 random(seed);
    // In files of long frames the random positions stay in the last frame, so that a seek
    // does not decode most of a long frame again (the small files seek inside full frames).
    const std::int64_t frame = fixture::BlocksPerFrameFor(options);
    const std::int64_t low = c.blocks > frame && frame > 16384 ? (c.blocks - 1) / frame * frame : 0;
    const auto span = static_cast<std::uint32_t>(c.blocks - low);
    std::vector<std::int64_t> targets = {c.blocks - 1, 0};
    for (int i = 0; i < c.seeks; ++i) targets.push_back(low + random() % span);
    for (std::int64_t target : targets) {
        ASSERT_EQ(decoder->SeekToBlock(static_cast<std::int32_t>(target)), 0)
            << "seek to " << target;
        const std::int64_t count = std::min<std::int64_t>(600, c.blocks - target);
        Bytes slice(static_cast<std::size_t>(count * align));
        std::int32_t got = 0;
        EXPECT_EQ(decoder->DecodeBlocks(slice.data(), static_cast<std::int32_t>(count), &got), 0)
            << "after a seek to " << target;
        ASSERT_EQ(got, count);
        EXPECT_TRUE(std::equal(slice.begin(), slice.end(), audio.data.begin() + target * align))
            << "after a seek to block " << target;
    }

    // A link file naming a range of the image.
    std::int64_t start = low + random() % span;
    std::int64_t finish = low + random() % (span + 1);
    if (start > finish)
        std::swap(start, finish);
    if (start == finish)
        finish = c.blocks;
    roundtrip::ExpectLinkRangeDecodes(dir.file("range.apl"), start, finish, audio);
}

// Versions standing for the four bands: 3930..3949 (first predictor kind, frame ends step
// back), 3950 (second kind, still stepping back), 3951..3979 (old layout, no step back) and
// 3980 on (current layout, newer filter adaptation).
const int kBandVersions[] = {3930, 3950, 3960, 3990};

int MaxLevel(int version) {
    return version >= 3950 ? 5000 : 4000;
}

std::vector<Case> SmallCases() {
    std::vector<Case> cases;
    for (int version : kBandVersions) {
        const bool current = version >= 3980;
        for (int level = 1000; level <= MaxLevel(version); level += 1000) {
            for (int bits : {8, 16, 24}) {
                for (int channels : {1, 2}) {
                    for (Signal s : fixture::AllSignals()) {
                        // The old layout fixes the frame size, so its small files hold one
                        // short frame; the current layout gets a few small frames and a short
                        // last one.
                        if (current)
                            cases.push_back(
                                {version, level, bits, channels, s, 1024, 2 * 1024 + 333, 3});
                        else
                            cases.push_back({version, level, bits, channels, s, 0, 2500, 3});
                    }
                    if (current)  // a last frame filled exactly
                        cases.push_back(
                            {version, level, bits, channels, Signal::Music, 1024, 3 * 1024, 2});
                }
            }
        }
    }
    // Versions at the edges of the bands; in the current coding also a 24-bit burst after
    // silence, which takes the escape (with overflows past 16 bits) and the two-step base.
    for (int version : {3949, 3951, 3979, 3980, 4000}) {
        for (int level = 1000; level <= MaxLevel(version); level += 1000) {
            cases.push_back({version, level, 16, 2, Signal::Music, 0, 3000, 2});
            if (version >= 3990)
                cases.push_back(
                    {version, level, 24, 2, Signal::BurstAfterSilence, 1024, 3 * 1024 + 333, 2});
        }
    }
    return cases;
}

// One file per band and level with the default frame size: a full frame whose check is
// compared, then a short one. Level 5000 runs mono to keep the time down.
std::vector<Case> DefaultFrameCases() {
    std::vector<Case> cases;
    for (int version : kBandVersions) {
        for (int level = 1000; level <= MaxLevel(version); level += 1000) {
            const int channels = level == 5000 ? 1 : 2;
            fixture::WriterOptions o;
            o.version = version;
            o.level = level;
            const std::int32_t frame = fixture::BlocksPerFrameFor(o);
            cases.push_back({version, level, 16, channels, Signal::Music, 0, frame + 1000, 1});
        }
    }
    // An exactly filled default frame at 24 bits in the old layout, where the last frame's
    // check is compared too.
    cases.push_back({3940, 2000, 24, 2, Signal::WhiteNoise, 0, 73728, 1});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Small, RoundTrip, testing::ValuesIn(SmallCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(DefaultFrames, RoundTrip, testing::ValuesIn(DefaultFrameCases()),
                         CaseName);

}  // namespace

namespace {

// Old-layout files of many long frames, each frame of another signal, so that the frame ends
// take every form (the decoder stepping over 0 to 3 bytes after the last value; up to 3950
// the next frame then starts two bytes back, inside bytes this frame may have read). Each
// frame's check passes, and a seek to any frame, at its start or inside it, lands exactly.
TEST(RoundTripFrameEnds, LongFramesMeetWhereTheDecoderLeavesThem) {
    for (int version : {3930, 3950, 3960}) {
        std::uint64_t steps[4] = {};
        for (int bits : {8, 16}) {
            SCOPED_TRACE(std::to_string(version) + ", " + std::to_string(bits) + " bits");
            fixture::WriterOptions options;
            options.version = version;
            options.level = 1000;
            const std::int64_t frame = fixture::BlocksPerFrameFor(options);
            const std::vector<Signal> cycle =
                bits == 8
                    ? std::vector<Signal>{Signal::LeftEqualsRight, Signal::QuietSine,
                                          Signal::Silence, Signal::Music, Signal::LeftEqualsRight}
                    : std::vector<Signal>{Signal::WhiteNoise, Signal::SquareClip, Signal::Silence,
                                          Signal::WhiteNoise};
            Bytes pcm;
            for (std::size_t i = 0; i < cycle.size(); ++i) {
                const Bytes part = fixture::GeneratePcm(cycle[i], 1, bits, frame, 77);
                pcm.insert(pcm.end(), part.begin(), part.end());
            }
            const std::int64_t blocks = static_cast<std::int64_t>(cycle.size()) * frame;
            fixture::StreamFormat format;
            format.version = version;
            format.level = 1000;
            format.bits = bits;
            format.channels = 1;
            const fixture::EncodedData coded =
                fixture::EncodeFrames(format, pcm.data(), blocks, static_cast<std::int32_t>(frame));
            for (int i = 0; i < 4; ++i) steps[i] += coded.coding.finishSteps[i];

            const fixture::PcmAudio audio =
                fixture::ParseWav(fixture::BuildWav(1, bits, 44100, pcm));
            testing_support::TempDir dir;
            const std::string path = dir.file("long.ape");
            ape::CodecError error = 1;
            auto decoder = roundtrip::WriteAndOpen(path, fixture::WriteApe(audio, options), &error);
            ASSERT_TRUE(decoder);
            std::vector<ape::CodecError> results;
            std::int64_t retrieved = 0;
            const std::int32_t align = bits / 8;
            const Bytes out = roundtrip::DecodeAll(
                *decoder, blocks, align, static_cast<std::int32_t>(frame), &results, &retrieved);
            EXPECT_EQ(results, std::vector<ape::CodecError>(cycle.size(), 0));
            EXPECT_TRUE(out == audio.data);
            // Each frame from its seek-table position, then the last frame from inside it.
            for (std::int64_t target = 0; target <= blocks; target += frame) {
                const std::int64_t at = target < blocks ? target : blocks - 777;
                ASSERT_EQ(decoder->SeekToBlock(static_cast<std::int32_t>(at)), 0);
                Bytes slice(300 * static_cast<std::size_t>(align));
                std::int32_t got = 0;
                EXPECT_EQ(decoder->DecodeBlocks(slice.data(), 300, &got), 0);
                EXPECT_TRUE(std::equal(slice.begin(), slice.end(), audio.data.begin() + at * align))
                    << "seek to " << at;
            }
        }
        if (version <= 3950) {
            for (int i = 0; i < 4; ++i) EXPECT_GT(steps[i], 0U) << version << ": ends over " << i;
        }
    }
}

}  // namespace

namespace {

// The same file read in calls of every awkward size: one block, a few, a frame, a frame and
// one, more than the file. Each gives the same bytes and no failed frame.
TEST(RoundTripCalls, AnyCallSizeGivesTheSameBytes) {
    for (int version : {3940, 3990}) {
        SCOPED_TRACE(version);
        fixture::WriterOptions options;
        options.version = version;
        options.level = 3000;
        if (version >= 3980)
            options.blocksPerFrame = 1024;
        const std::int64_t blocks = version >= 3980 ? 3 * 1024 + 17 : 5000;
        const fixture::PcmAudio audio = roundtrip::MakeAudio(Signal::Music, 2, 24, blocks, 3);
        testing_support::TempDir dir;
        const std::string path = dir.file("calls.ape");
        roundtrip::WriteFile(path, fixture::WriteApe(audio, options));
        for (std::int32_t chunk : {1, 7, 1024, 1025, 100000}) {
            SCOPED_TRACE(chunk);
            ape::CodecError error = 1;
            auto decoder = roundtrip::Open(path, &error);
            ASSERT_TRUE(decoder);
            std::vector<ape::CodecError> results;
            std::int64_t retrieved = 0;
            const Bytes out = roundtrip::DecodeAll(*decoder, blocks, audio.blockAlign(), chunk,
                                                   &results, &retrieved);
            EXPECT_EQ(retrieved, blocks);
            EXPECT_TRUE(std::all_of(results.begin(), results.end(),
                                    [](ape::CodecError e) { return e == 0; }));
            EXPECT_TRUE(out == audio.data);
        }
    }
}

}  // namespace
