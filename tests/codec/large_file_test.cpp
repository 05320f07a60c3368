// Files of 2 GiB and more, up to the 4 GiB that the seek table's offsets reach: sparse files
// from the fixture writer whose frames stand behind a hole past 2 GiB, or end just below
// 4 GiB, in the current layout and the legacy one. They open, answer their queries with
// 64-bit offsets, read the tag and the trailing data at their end, decode and seek.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "codec/container/tag_reader.h"
#include "codec/decode/decoder.h"
#include "codec/factory/decoder_factory.h"
#include "support/test_files.h"
#include "writer/lib/ape_file_writer.h"
#include "writer/lib/signal_generator.h"
#include "writer/lib/tag_writer.h"
#include "writer/lib/wav_file.h"

namespace {

using testing_support::Bytes;
using testing_support::TempDir;
using testing_support::U16;

constexpr std::int64_t kGiB = std::int64_t{1} << 30;

// Bytes the file really takes on disk.
std::int64_t AllocatedBytes(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_blocks) * 512 : -1;
}

// Whether the folder's file system leaves a hole of 1 GiB unallocated.
bool HolesStayEmpty(const TempDir& dir) {
    const std::string probe = dir.file("probe");
    std::FILE* file = std::fopen(probe.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written =
        fseeko(file, static_cast<off_t>(kGiB), SEEK_SET) == 0 && std::fputc('x', file) != EOF;
    std::fclose(file);
    const bool sparse = written && AllocatedBytes(probe) < (64 << 20);
    std::remove(probe.c_str());
    return sparse;
}

struct LargeCase {
    const char* name;
    int version;
    int level;
    std::int32_t blocksPerFrame;  // 0: the layout's own
    bool framesEndBelow4GiB;      // else the first frame stands just past 2 GiB
};

class LargeFile : public testing::TestWithParam<LargeCase> {};

TEST_P(LargeFile, OpensDecodesAndSeeksWith64BitOffsets) {
    const LargeCase& c = GetParam();
    TempDir dir;
    if (!HolesStayEmpty(dir))
        GTEST_SKIP() << "the temporary folder's file system has no sparse files";

    const std::int64_t blocks = 3 * 44100 + 77;
    const Bytes pcm = fixture::GeneratePcm(fixture::Signal::Music, 2, 16, blocks, 21);
    const fixture::PcmAudio audio = fixture::ParseWav(fixture::BuildWav(2, 16, 44100, pcm));
    fixture::WriterOptions options;
    options.version = c.version;
    options.level = c.level;
    options.blocksPerFrame = c.blocksPerFrame;
    options.trailingBytes = 300;
    options.apeTag = {{"Title", "Past two gibibytes"}};
    // The same file without a gap tells where the frames begin and how long they run.
    const Bytes compact = fixture::WriteApe(audio, options);
    std::unique_ptr<ape::Decoder> small;
    {
        const std::string path = dir.file("compact.ape");
        testing_support::WriteFileBytes(path, compact);
        ape::CodecError error = -7;
        small.reset(ape::OpenDecoder(U16(path).c_str(), &error));
        ASSERT_TRUE(small) << error;
    }
    const auto frames = static_cast<std::int32_t>(small->Query(ape::TotalFrames));
    const std::int64_t firstFrame = small->Query(ape::SeekByte, 0);
    std::int64_t frameBytes = 0;
    for (std::int32_t f = 0; f < frames; ++f) frameBytes += small->Query(ape::FrameBytes, f);
    options.gapBytes = c.framesEndBelow4GiB ? 4 * kGiB - (1 << 20) - firstFrame - frameBytes
                                            : 2 * kGiB + 4096 - firstFrame;
    ASSERT_GT(options.gapBytes, 0);

    const std::string path = dir.file("large.ape");
    const std::int64_t size = fixture::WriteApeFile(path, audio, options);
    ASSERT_GT(size, 2 * kGiB);
    ASSERT_LT(AllocatedBytes(path), 64 << 20) << "not sparse";

    ape::CodecError error = -7;
    std::unique_ptr<ape::Decoder> decoder(ape::OpenDecoder(U16(path).c_str(), &error));
    ASSERT_TRUE(decoder) << error;
    EXPECT_EQ(decoder->Query(ape::TotalBlocks), blocks);
    EXPECT_EQ(decoder->Query(ape::ApeTotalBytes), size);
    EXPECT_EQ(decoder->Query(ape::SeekByte, 0), firstFrame + options.gapBytes);
    std::int64_t spanned = 0;
    for (std::int32_t f = 0; f < frames; ++f) {
        EXPECT_EQ(decoder->Query(ape::SeekByte, f),
                  small->Query(ape::SeekByte, f) + options.gapBytes);
        spanned += decoder->Query(ape::FrameBytes, f);
    }
    EXPECT_EQ(spanned, frameBytes);
    const std::int64_t lengthMs = decoder->Query(ape::LengthMs);
    EXPECT_EQ(decoder->Query(ape::AverageBitrate),
              static_cast<std::int64_t>(size * 8.0 / lengthMs));

    // The tag and the trailing data at the far end of the file.
    auto* tags = reinterpret_cast<ape::TagReader*>(decoder->Query(ape::TagReaderPtr));
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(tags->TagSize(),
              static_cast<std::int32_t>(fixture::BuildApeTag(options.apeTag).size()));
    EXPECT_GE(tags->IndexOfField(u"Title"), 0);
    Bytes trailing(300);
    EXPECT_EQ(decoder->Query(ape::WavTrailingData,
                             reinterpret_cast<ape::QueryValue>(trailing.data()), 300),
              0);
    Bytes compactTrailing(300);
    small->Query(ape::WavTrailingData, reinterpret_cast<ape::QueryValue>(compactTrailing.data()),
                 300);
    EXPECT_TRUE(trailing == compactTrailing);

    // Every block, every frame passing its check; then seeks into the frames.
    Bytes out(static_cast<std::size_t>(blocks) * 4);
    std::int32_t got = 0;
    EXPECT_EQ(decoder->DecodeBlocks(out.data(), static_cast<std::int32_t>(blocks), &got), 0);
    EXPECT_EQ(got, blocks);
    EXPECT_TRUE(out == audio.data);
    for (std::int64_t target : {blocks / 2 + 3, std::int64_t{5}, blocks - 1000}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(decoder->SeekToBlock(static_cast<std::int32_t>(target)), 0);
        Bytes part(1000 * 4);
        EXPECT_EQ(decoder->DecodeBlocks(part.data(), 1000, &got), 0);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), audio.data.begin() + target * 4));
    }
}

const LargeCase kLargeCases[] = {
    {"CurrentFramesPast2GiB", 3990, 2000, 8192, false},
    {"CurrentFramesEndingBelow4GiB", 3990, 4000, 8192, true},
    {"LegacyFramesPast2GiB", 3800, 3000, 0, false},
    {"LegacyFramesEndingBelow4GiB", 3900, 2000, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Layouts, LargeFile, testing::ValuesIn(kLargeCases),
                         [](const testing::TestParamInfo<LargeCase>& param) {
                             return param.param.name;
                         });

}  // namespace
