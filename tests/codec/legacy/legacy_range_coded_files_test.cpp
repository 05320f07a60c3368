// Files of 3900 to 3920, whose channel segments are range-coded runs, through the decoder
// factory: frames that hold no bytes at all, at the very end of the file, and a damaged run,
// after which the following frames still decode. Written with the fixture writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/factory/decoder_factory.h"
#include "support/test_files.h"
#include "writer/lib/ape_file_writer.h"
#include "writer/lib/signal_generator.h"
#include "writer/lib/wav_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

fixture::PcmAudio Audio(fixture::Signal signal, int channels, std::int64_t blocks) {
    const Bytes pcm = fixture::GeneratePcm(signal, channels, 16, blocks, 7);
    return fixture::ParseWav(fixture::BuildWav(channels, 16, 44100, pcm));
}

std::unique_ptr<ape::Decoder> Open(const std::string& path) {
    const std::u16string name = testing_support::U16(path);
    ape::CodecError error = 1;
    std::unique_ptr<ape::Decoder> decoder(ape::OpenDecoder(name.c_str(), &error));
    EXPECT_EQ(error, 0);
    return decoder;
}

// Without FlagFrameCrc no check word is read from 3900 on: the checksum is 0, so every frame
// is silent and takes no bytes. The last one then starts at the end of the file, where the
// reader's buffer fill reads nothing, which is no failure.
TEST(LegacyRangeCodedFiles, FramesOfNoBytesAtTheEndOfTheFileDecode) {
    fixture::WriterOptions options;
    options.version = 3910;
    options.frameCrc = false;
    const fixture::PcmAudio audio = Audio(fixture::Signal::Silence, 2, 100);
    const Bytes file = fixture::WriteApe(audio, options);
    testing_support::TempDir dir;
    const std::string path = dir.file("silent.ape");
    testing_support::WriteFileBytes(path, file);
    auto decoder = Open(path);
    ASSERT_TRUE(decoder);
    ASSERT_EQ(decoder->Query(ape::SeekByte, 0), static_cast<ape::QueryValue>(file.size()));
    Bytes out(400, 0xEE);
    std::int32_t got = 0;
    EXPECT_EQ(decoder->DecodeBlocks(out.data(), 100, &got), 0);
    EXPECT_EQ(got, 100);
    EXPECT_TRUE(out == audio.data);
}

// A changed byte inside the first of two range-coded frames fails that frame; the second is
// decoded from its own bytes, after the failure and after a seek to it.
TEST(LegacyRangeCodedFiles, ADamagedRunCostsItsFrameOnly) {
    fixture::WriterOptions options;
    options.version = 3910;
    options.level = 1000;
    const std::int64_t frame = 73728;
    const fixture::PcmAudio audio = Audio(fixture::Signal::Music, 1, frame + 100);
    Bytes file = fixture::WriteApe(audio, options);
    testing_support::TempDir dir;
    const std::string path = dir.file("damaged.ape");
    testing_support::WriteFileBytes(path, file);
    {
        auto probe = Open(path);
        ASSERT_TRUE(probe);
        const auto from = static_cast<std::size_t>(probe->Query(ape::SeekByte, 0));
        const auto to = static_cast<std::size_t>(probe->Query(ape::SeekByte, 1));
        file[(from + to) / 2] ^= 0x10;
    }
    testing_support::WriteFileBytes(path, file);
    auto decoder = Open(path);
    ASSERT_TRUE(decoder);
    Bytes out(static_cast<std::size_t>(frame) * 2);
    std::int32_t got = 0;
    EXPECT_EQ(decoder->DecodeBlocks(out.data(), static_cast<std::int32_t>(frame), &got),
              ape::ErrorGeneral);
    const Bytes last(audio.data.end() - 200, audio.data.end());
    EXPECT_EQ(decoder->DecodeBlocks(out.data(), 100, &got), 0) << "the frame after the damage";
    EXPECT_EQ(got, 100);
    EXPECT_TRUE(Bytes(out.begin(), out.begin() + 200) == last);
    ASSERT_EQ(decoder->SeekToBlock(static_cast<std::int32_t>(frame)), 0);
    EXPECT_EQ(decoder->DecodeBlocks(out.data(), 100, &got), 0) << "after a seek past the damage";
    EXPECT_TRUE(Bytes(out.begin(), out.begin() + 200) == last);
}

}  // namespace
