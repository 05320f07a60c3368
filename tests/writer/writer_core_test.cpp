// The fixture writer on its own: its CRC, its range coder on extreme values, and whole
// frame sequences read back by a small reference reading of the documented decoding rules,
// over every version band, level, sample size and channel count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reference_decoder.h"
#include "writer/lib/crc32.h"
#include "writer/lib/frame_encoder.h"
#include "writer/lib/signal_generator.h"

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
    EXPECT_TRUE(reference::DecodeFrames(stream, data.bytes, data.frameOffsets, c.blocksPerFrame,
                                        finalBlocks, out));
    ASSERT_EQ(out.size(), pcm.size());
    EXPECT_TRUE(out == pcm);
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

}  // namespace
