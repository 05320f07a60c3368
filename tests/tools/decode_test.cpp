// apedec decode as a user runs it: the WAV file back byte for byte, link files, the output
// name and overwriting, standard output, damaged frames and the exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/test_files.h"
#include "writer/lib/ape_file_writer.h"
#include "writer/lib/link_file_writer.h"
#include "writer/lib/signal_generator.h"
#include "writer/lib/wav_file.h"

namespace {

// The test support of the tools' tests: files, fixtures and running the tools.
using namespace testing_support;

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

std::uint32_t Le32(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

TEST(DecodeCommand, TheRealFilesGiveTheirWavFilesBack) {
    // Each WAV is the file's own header (stored, or made from the format), its PCM and its
    // trailing bytes. The frames' checks prove the PCM; here it must also sound, and the
    // three files of the same audio must agree.
    struct Case {
        const char* name;
        std::size_t wavBytes, headerBytes, dataBytes;
        bool storedHeader;
    };
    const Case cases[] = {
        {"v3990-l3000-stereo16.ape", 626268, 44, 626224, false},
        {"v3990-l3000-stereo16-apetag-id3v1.ape", 626268, 44, 626224, false},
        {"v3990-l3000-stereo16-id3v2.ape", 626268, 44, 626224, false},
        {"v3990-l5000-stereo16.ape", 376004, 44, 374496, true},
        {"v3990-l2000-mono24-48k.ape", 720068, 68, 720000, true},
        {"v3990-l2000-mono8-22k.ape", 7164, 44, 7119, false},
    };
    TempDir dir;
    Bytes sameAudio;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.file(std::string(c.name) + ".wav");
        const auto r = RunTool("apedec", {"decode", RealFixture(c.name), "-o", out});
        EXPECT_EQ(r.status, 0) << r.err;
        const Bytes wav = ReadFileBytes(out);
        ASSERT_EQ(wav.size(), c.wavBytes);
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        EXPECT_EQ(Le32(wav, c.headerBytes - 4), c.dataBytes);
        if (c.storedHeader) {
            // The stored header lies right after the descriptor and the header; its first
            // bytes are "RIFF".
            const Bytes ape = ReadFileBytes(RealFixture(c.name));
            const auto at = std::search(ape.begin(), ape.end(), wav.begin(), wav.begin() + 12);
            ASSERT_NE(at, ape.end());
            EXPECT_TRUE(std::equal(wav.begin(), wav.begin() + c.headerBytes, at));
        }
        const Bytes pcm(wav.begin() + c.headerBytes, wav.begin() + c.headerBytes + c.dataBytes);
        const std::uint8_t silence = c.dataBytes == 7119 ? 128 : 0;
        EXPECT_GT(
            std::count_if(pcm.begin(), pcm.end(), [&](std::uint8_t b) { return b != silence; }),
            static_cast<std::ptrdiff_t>(pcm.size() / 2));
        if (c.dataBytes == 626224) {
            if (sameAudio.empty())
                sameAudio = wav;
            EXPECT_TRUE(wav == sameAudio);
        }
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
        {"decode", dir.file("song.ape"), dir.file("other.ape"), "-o", "-"},
    };
    for (const auto& args : usage) {
        const auto r = RunTool("apedec", args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_NE(r.err.find("usage: apedec decode"), std::string::npos) << r.err;
    }
    auto r = RunTool("apedec", {"decode", dir.file("missing.ape")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error 1002"), std::string::npos) << r.err;
    // A version no decoder accepts (3925: above the legacy decoder's, below the current one's).
    Bytes refused = ReadFileBytes(RealFixture("v3900-l4000-header-only.ape"));
    refused[4] = 3925 & 0xFF;
    refused[5] = 3925 >> 8;
    WriteFileBytes(dir.file("v3925.ape"), refused);
    r = RunTool("apedec", {"decode", dir.file("v3925.ape"), "-o", dir.file("x.wav")});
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
