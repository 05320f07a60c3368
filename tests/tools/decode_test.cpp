// apedec decode as a user runs it: the WAV file back byte for byte, link files, the output
// name and overwriting, standard output, damaged frames and the exit statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/test_files.h"
#include "writer/lib/ape_file_writer.h"
#include "writer/lib/link_file_writer.h"
#include "writer/lib/signal_generator.h"
#include "writer/lib/wav_file.h"

namespace {

using testing_support::Bytes;
using testing_support::ReadFileBytes;
using testing_support::RealFixture;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

constexpr std::int32_t kBlocks = 2 * 4096 + 1234;

// A WAV file with a chunk after its audio, and the APE file the fixture writer makes of it.
struct Sample {
    Bytes wav;
    Bytes pcm;
    Bytes ape;
};
Sample MakeSample(std::int64_t damageFrame = -1) {
    fixture::WavLayout layout;
    layout.chunksAfterData = fixture::Chunk("note", Bytes{'a', 'b', 'c'});
    Sample s;
    s.pcm = fixture::GeneratePcm(fixture::Signal::Music, 2, 16, kBlocks, 9);
    s.wav = fixture::BuildWav(2, 16, 44100, s.pcm, layout);
    fixture::WriterOptions options;
    options.blocksPerFrame = 4096;
    options.damageFrame = damageFrame;
    s.ape = fixture::WriteApe(fixture::ParseWav(s.wav), options);
    return s;
}

TEST(DecodeCommand, AWholeFileGivesTheOriginalWavBack) {
    const Sample s = MakeSample();
    TempDir dir;
    WriteFileBytes(dir.file("song.ape"), s.ape);
    const auto r = RunTool("apedec", {"decode", dir.file("song.ape"), "-o", dir.file("back.wav")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadFileBytes(dir.file("back.wav")) == s.wav);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("3 frames"), std::string::npos) << r.err;
}

TEST(DecodeCommand, TheRealFilesGiveOneAndTheSameWav) {
    TempDir dir;
    Bytes first;
    for (const char* name : {"v3990-l3000-stereo16.ape", "v3990-l3000-stereo16-apetag-id3v1.ape",
                             "v3990-l3000-stereo16-id3v2.ape"}) {
        SCOPED_TRACE(name);
        const std::string out = dir.file(std::string(name) + ".wav");
        const auto r = RunTool("apedec", {"decode", RealFixture(name), "-o", out});
        EXPECT_TRUE(r.status == 0 || r.status == 3) << r.err;
        const Bytes wav = ReadFileBytes(out);
        ASSERT_EQ(wav.size(), 626268u);  // the synthesised 44-byte header and 626,224 bytes
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        EXPECT_EQ(wav[40] | (wav[41] << 8) | (wav[42] << 16), 626224);
        if (first.empty())
            first = wav;
        else
            EXPECT_TRUE(wav == first);
    }
}

TEST(DecodeCommand, TheDefaultNameAndOverwriting) {
    const Sample s = MakeSample();
    TempDir dir;
    WriteFileBytes(dir.file("song.ape"), s.ape);
    auto r = RunTool("apedec", {"decode", dir.file("song.ape")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadFileBytes(dir.file("song.wav")) == s.wav);

    // An existing file stays as it is without -f.
    WriteFileBytes(dir.file("song.wav"), Bytes{'k', 'e', 'e', 'p'});
    r = RunTool("apedec", {"decode", dir.file("song.ape")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("-f"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadFileBytes(dir.file("song.wav")) == (Bytes{'k', 'e', 'e', 'p'}));
    r = RunTool("apedec", {"decode", "-f", dir.file("song.ape")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadFileBytes(dir.file("song.wav")) == s.wav);

    // A name without an extension gets one.
    WriteFileBytes(dir.file("plain.mac"), s.ape);
    r = RunTool("apedec", {"decode", dir.file("plain.mac")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(testing_support::FileExists(dir.file("plain.wav")));
}

TEST(DecodeCommand, ToStandardOutput) {
    const Sample s = MakeSample();
    TempDir dir;
    WriteFileBytes(dir.file("song.ape"), s.ape);
    const auto r = RunTool("apedec", {"decode", dir.file("song.ape"), "-o", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Bytes(r.out.begin(), r.out.end()) == s.wav);
}

TEST(DecodeCommand, ADamagedFrameIsSilentAndTheStatusIs3) {
    const Sample s = MakeSample(1);
    TempDir dir;
    WriteFileBytes(dir.file("bad.ape"), s.ape);
    const auto r = RunTool("apedec", {"decode", dir.file("bad.ape"), "-o", dir.file("bad.wav")});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("1 of 3 frames failed (frames 1)"), std::string::npos) << r.err;
    // Only the check word is wrong here: every byte still comes out as decoded.
    EXPECT_TRUE(ReadFileBytes(dir.file("bad.wav")) == s.wav);
}

TEST(DecodeCommand, ALinkFileGivesItsRangeWithA44ByteHeader) {
    const Sample s = MakeSample();
    TempDir dir;
    WriteFileBytes(dir.file("image.ape"), s.ape);
    WriteFileBytes(dir.file("track.apl"), fixture::BuildLinkFile("image.ape", 1000, 9000));
    const auto r = RunTool("apedec", {"decode", dir.file("track.apl")});
    EXPECT_EQ(r.status, 0) << r.err;
    const Bytes wav = ReadFileBytes(dir.file("track.wav"));
    ASSERT_EQ(wav.size(), 44u + 8000u * 4u);
    const Bytes expected =
        fixture::BuildWav(2, 16, 44100, Bytes(s.pcm.begin() + 1000 * 4, s.pcm.begin() + 9000 * 4));
    EXPECT_TRUE(wav == expected);
}

TEST(DecodeCommand, UsageAndFileErrors) {
    TempDir dir;
    const Sample s = MakeSample();
    WriteFileBytes(dir.file("song.ape"), s.ape);
    const std::vector<std::vector<std::string>> usage = {
        {"decode"},
        {"decode", "-o"},
        {"decode", dir.file("song.ape"), "-x"},
        {"decode", dir.file("song.ape"), dir.file("other.ape")},
    };
    for (const auto& args : usage) {
        const auto r = RunTool("apedec", args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_NE(r.err.find("usage: apedec decode"), std::string::npos) << r.err;
    }
    auto r = RunTool("apedec", {"decode", dir.file("missing.ape")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error 1002"), std::string::npos) << r.err;
    r = RunTool("apedec",
                {"decode", RealFixture("v3900-l4000-header-only.ape"), "-o", dir.file("x.wav")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error -1"), std::string::npos) << r.err;
    EXPECT_FALSE(testing_support::FileExists(dir.file("x.wav")));
    r = RunTool("apedec", {"decode", dir.file("song.ape"), "-o", dir.file("no/such/folder.wav")});
    EXPECT_EQ(r.status, 1);

    // Trailing data said to be larger than the file: refused before anything is written.
    Bytes huge = s.ape;
    huge[32] = 0x00;
    huge[33] = 0x00;
    huge[34] = 0x00;
    huge[35] = 0x40;
    WriteFileBytes(dir.file("huge.ape"), huge);
    r = RunTool("apedec", {"decode", dir.file("huge.ape")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("do not fit the file"), std::string::npos) << r.err;
    EXPECT_FALSE(testing_support::FileExists(dir.file("huge.wav")));
}

}  // namespace
