// Writer files with the container's optional parts (ID3v2 tag, junk, stored or synthesised
// WAV header, trailing data, APE and ID3v1 tags, a gap before the frames) in both layouts: the
// audio, the header and the trailing bytes come back exactly; and a frame written with a wrong
// check word fails alone, its blocks still delivered.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "roundtrip_support.h"
#include "support/test_files.h"

namespace {

using fixture::Signal;
using roundtrip::Bytes;

struct ContainerCase {
    const char* name;
    int version;
    bool storeHeader;
    std::int64_t trailing;  // -1: what the WAV file has
    std::int64_t id3v2;
    std::int64_t junk;
    bool apeTag;
    bool id3v1;
    bool extraChunks;      // WAV chunks around the data, and an odd data length with a pad byte
    std::int64_t gap = 0;  // zero bytes before the first frame
};

class ContainerRoundTrip : public testing::TestWithParam<ContainerCase> {};

Bytes SynthesisedHeader(const fixture::PcmAudio& audio, std::uint32_t trailing) {
    // What the decoder builds when no header is stored: the plain 44-byte RIFF header.
    Bytes header = fixture::BuildWav(audio.channels, audio.bits, audio.sampleRate, audio.data);
    header.resize(44);
    const std::uint32_t riff = static_cast<std::uint32_t>(audio.data.size()) + trailing + 36;
    for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
    return header;
}

TEST_P(ContainerRoundTrip, AudioHeaderAndTrailingComeBack) {
    const ContainerCase& c = GetParam();
    const int channels = 2, bits = 16;
    const std::int64_t blocks = 5001;  // with 8-bit mono below this gives an odd data length
    Bytes pcm = fixture::GeneratePcm(Signal::Music, channels, bits, blocks, 5);
    fixture::WavLayout layout;
    if (c.extraChunks) {
        layout.chunksBeforeData = fixture::Chunk("LIST", Bytes(23, 0x41));
        layout.chunksAfterData = fixture::Chunk("cue ", Bytes(24, 0x42));
        pcm.push_back(0x7F);  // a partial block, which becomes trailing data
    }
    const fixture::PcmAudio audio =
        fixture::ParseWav(fixture::BuildWav(channels, bits, 48000, pcm, layout));

    fixture::WriterOptions options;
    options.version = c.version;
    options.level = 3000;
    if (c.version >= 3980)
        options.blocksPerFrame = 2048;
    options.storeHeader = c.storeHeader;
    options.trailingBytes = c.trailing;
    options.id3v2Bytes = c.id3v2;
    options.junkBytes = c.junk;
    options.gapBytes = c.gap;
    if (c.apeTag)
        options.apeTag = {{"Title", "Round trip"}, {"Artist", "Writer"}};
    if (c.id3v1) {
        options.id3v1 = true;
        options.id3v1Title = "Round trip";
    }
    testing_support::TempDir dir;
    const std::string path = dir.file("file.ape");
    const Bytes file = fixture::WriteApe(audio, options);
    ape::CodecError error = 1;
    auto decoder = roundtrip::WriteAndOpen(path, file, &error);
    ASSERT_EQ(error, 0);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->Query(ape::SampleRate), 48000);
    EXPECT_EQ(decoder->Query(ape::ApeTotalBytes), static_cast<ape::QueryValue>(file.size()));

    std::vector<ape::CodecError> results;
    std::int64_t retrieved = 0;
    const Bytes out =
        roundtrip::DecodeAll(*decoder, blocks, audio.blockAlign(), 4096, &results, &retrieved);
    EXPECT_EQ(retrieved, blocks);
    for (ape::CodecError r : results) EXPECT_EQ(r, 0);
    EXPECT_TRUE(out == audio.data);

    Bytes trailing = audio.trailing;
    if (c.trailing >= 0)
        trailing.resize(static_cast<std::size_t>(c.trailing), 0);
    ASSERT_EQ(decoder->Query(ape::WavTrailingBytes), static_cast<ape::QueryValue>(trailing.size()));
    Bytes gotTrailing(trailing.size() + 1);
    EXPECT_EQ(
        decoder->Query(ape::WavTrailingData, reinterpret_cast<ape::QueryValue>(gotTrailing.data()),
                       static_cast<ape::QueryValue>(gotTrailing.size())),
        0);
    gotTrailing.resize(trailing.size());
    if (c.trailing <= static_cast<std::int64_t>(audio.trailing.size())) {
        EXPECT_TRUE(gotTrailing == trailing);  // generated filler is not predicted here
    }

    const Bytes header =
        c.storeHeader ? audio.header
                      : SynthesisedHeader(audio, static_cast<std::uint32_t>(trailing.size()));
    ASSERT_EQ(decoder->Query(ape::WavHeaderBytes), static_cast<ape::QueryValue>(header.size()));
    Bytes gotHeader(header.size());
    EXPECT_EQ(
        decoder->Query(ape::WavHeaderData, reinterpret_cast<ape::QueryValue>(gotHeader.data()),
                       static_cast<ape::QueryValue>(gotHeader.size())),
        0);
    EXPECT_TRUE(gotHeader == header);
}

const ContainerCase kContainerCases[] = {
    {"CurrentPlain", 3990, true, -1, 0, 0, false, false, false},
    {"CurrentSynthesised", 3990, false, -1, 0, 0, false, false, false},
    {"CurrentExtraChunks", 3990, true, -1, 0, 0, false, false, true},
    {"CurrentSynthesisedWithTrailing", 3990, false, 30, 0, 0, false, false, true},
    {"CurrentId3v2", 3990, true, -1, 300, 0, false, false, false},
    {"CurrentId3v2AndJunk", 3990, true, -1, 300, 1001, false, false, false},
    {"CurrentJunk", 3990, false, 5, 0, 777, false, false, true},
    {"CurrentApeTag", 3990, true, -1, 0, 0, true, false, true},
    // With an ID3v1 tag at the very end the APE tag before it is not measured, so the
    // trailing data would be looked for in the wrong place: these files carry none.
    {"CurrentApeTagAndId3v1", 3990, true, 0, 0, 0, true, true, true},
    {"CurrentId3v1", 3980, false, 0, 0, 0, false, true, false},
    {"OldPlain", 3960, true, -1, 0, 0, false, false, false},
    {"OldSynthesised", 3950, false, -1, 0, 0, false, false, false},
    {"OldExtraChunksAndTags", 3940, true, 0, 0, 0, true, true, true},
    {"OldApeTagWithTrailing", 3940, true, -1, 0, 0, true, false, true},
    {"OldId3v2AndJunk", 3930, false, 16, 64, 333, false, false, true},
    // Frames behind a stretch of zeros, found through the seek table alone.
    {"CurrentGapBeforeTheFrames", 3990, true, -1, 300, 0, true, false, false, 70001},
    {"OldGapBeforeTheFrames", 3960, false, -1, 0, 13, false, false, false, 4099},
    {"LegacyGapBeforeTheFrames", 3800, true, -1, 0, 0, true, false, false, 1027},
};

std::string ContainerName(const testing::TestParamInfo<ContainerCase>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Layouts, ContainerRoundTrip, testing::ValuesIn(kContainerCases),
                         ContainerName);

// A wrong check word in one frame: only the call that ends that frame reports it, and the
// frames around it decode as before.
TEST(WriterDamage, OnlyTheDamagedFrameFails) {
    for (int version : {3930, 3950, 3990}) {
        SCOPED_TRACE(version);
        const fixture::PcmAudio audio = roundtrip::MakeAudio(Signal::Music, 2, 16, 6 * 4096, 9);
        fixture::WriterOptions options;
        options.version = version;
        options.level = 2000;
        std::int32_t frame = 4096;
        if (version >= 3980) {
            options.blocksPerFrame = frame;
            options.damageFrame = 2;
        } else {
            // The old layout's frames are long: damage the first, full one.
            frame = fixture::BlocksPerFrameFor(options);
            options.damageFrame = 0;
        }
        const fixture::PcmAudio& input =
            version >= 3980 ? audio : roundtrip::MakeAudio(Signal::Music, 2, 16, frame + 5000, 9);
        testing_support::TempDir dir;
        const std::string path = dir.file("damaged.ape");
        ape::CodecError error = 1;
        auto decoder = roundtrip::WriteAndOpen(path, fixture::WriteApe(input, options), &error);
        ASSERT_TRUE(decoder);
        std::vector<ape::CodecError> results;
        std::int64_t retrieved = 0;
        const Bytes out = roundtrip::DecodeAll(*decoder, input.blocks(), input.blockAlign(), frame,
                                               &results, &retrieved);
        ASSERT_GE(results.size(), 2U);
        for (std::size_t i = 0; i < results.size(); ++i)
            EXPECT_EQ(results[i], static_cast<std::int64_t>(i) == options.damageFrame ? -1 : 0)
                << "call " << i;
        // Only the check word is wrong: the blocks themselves decode as written.
        EXPECT_TRUE(out == input.data);
    }
}

}  // namespace

namespace {

// Bytes overwritten inside one frame's coded data: that frame fails (its blocks may come out
// wrong or silent), every other frame decodes exactly as written.
TEST(WriterDamage, CorruptBytesCostOnlyTheirFrame) {
    for (int version : {3930, 3950, 3960, 3990}) {
        SCOPED_TRACE(version);
        fixture::WriterOptions options;
        options.version = version;
        options.level = version >= 3950 ? 5000 : 4000;
        if (version >= 3980) {
            options.blocksPerFrame = 2048;
        } else {
            options.level = 1000;  // long frames: keep them cheap
        }
        const std::int32_t frame = fixture::BlocksPerFrameFor(options);
        const std::int64_t blocks = 4LL * frame + 100;
        const fixture::PcmAudio audio = roundtrip::MakeAudio(Signal::Music, 1, 16, blocks, 21);
        Bytes file = fixture::WriteApe(audio, options);

        // Find frame 2's bytes through the decoder's own answer for its position and size.
        testing_support::TempDir dir;
        const std::string path = dir.file("corrupt.ape");
        roundtrip::WriteFile(path, file);
        ape::CodecError error = 1;
        {
            auto probe = roundtrip::Open(path, &error);
            ASSERT_TRUE(probe);
            const auto at = static_cast<std::size_t>(probe->Query(ape::SeekByte, 2));
            const auto size = static_cast<std::size_t>(probe->Query(ape::FrameBytes, 2));
            ASSERT_GT(size, 64U);
            for (std::size_t i = size / 2; i < size / 2 + 8; ++i) file[at + i] ^= 0x5A;
        }
        roundtrip::WriteFile(path, file);
        auto decoder = roundtrip::Open(path, &error);
        ASSERT_TRUE(decoder);
        std::vector<ape::CodecError> results;
        std::int64_t retrieved = 0;
        const Bytes out =
            roundtrip::DecodeAll(*decoder, blocks, audio.blockAlign(), frame, &results, &retrieved);
        EXPECT_EQ(retrieved, blocks);
        EXPECT_EQ(results, (std::vector<ape::CodecError>{0, 0, -1, 0, 0}));
        const auto frameBytes = static_cast<std::ptrdiff_t>(frame) * audio.blockAlign();
        for (std::ptrdiff_t f = 0; f < 5; ++f) {
            if (f == 2)
                continue;
            const auto from = f * frameBytes;
            const auto to = std::min<std::ptrdiff_t>(from + frameBytes,
                                                     static_cast<std::ptrdiff_t>(out.size()));
            EXPECT_TRUE(std::equal(out.begin() + from, out.begin() + to, audio.data.begin() + from))
                << "frame " << f;
        }
    }
}

}  // namespace
