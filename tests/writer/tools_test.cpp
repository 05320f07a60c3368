// The writer and the decoder as a user runs them: apewrite on WAV files that nobody shaped
// for it (extra chunks, odd lengths, partial blocks, 8 and 24 bits) and apedec decode giving
// the same PCM back, header and trailing bytes included when stored; and a frame written
// with a wrong check word reported by apedec verify, alone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_files.h"
#include "writer/lib/signal_generator.h"
#include "writer/lib/wav_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct ToolRun {
    int exitCode;
    std::string out;
    std::string err;
};

std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

ToolRun RunTool(const testing_support::TempDir& dir, const std::string& tool,
                const std::string& args) {
    const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
    const std::string command = Quote(std::string(APE_TOOLS_DIR) + "/" + tool) + " " + args + " >" +
                                Quote(out) + " 2>" + Quote(err);
    const int status = std::system(command.c_str());
    ToolRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const Bytes o = testing_support::ReadFileBytes(out), e = testing_support::ReadFileBytes(err);
    run.out.assign(o.begin(), o.end());
    run.err.assign(e.begin(), e.end());
    return run;
}

struct WavCase {
    const char* name;
    int channels;
    int bits;
    std::int32_t rate;
    std::int64_t blocks;
    int extraBytes;  // bytes of a partial block at the end of the data chunk
    bool chunksAround;
    bool extensible;
    const char* options;
    bool streamedSize = false;  // the data chunk's size field left at 0xFFFFFFFF
};

class ToolsRoundTrip : public testing::TestWithParam<WavCase> {};

TEST_P(ToolsRoundTrip, DecodeGivesTheWavFileBack) {
    const WavCase& c = GetParam();
    testing_support::TempDir dir;
    Bytes pcm =
        fixture::GeneratePcm(fixture::Signal::Music, c.channels, c.bits, c.blocks, 11, c.rate);
    for (int i = 0; i < c.extraBytes; ++i) pcm.push_back(static_cast<std::uint8_t>(0x11 * (i + 1)));
    fixture::WavLayout layout;
    layout.extensibleFormat = c.extensible;
    if (c.chunksAround) {
        layout.chunksBeforeData = fixture::Chunk("LIST", Bytes{'I', 'N', 'F', 'O', 'x'});
        layout.chunksAfterData = fixture::Chunk("smpl", Bytes(36, 0x5A));
    }
    Bytes wav = fixture::BuildWav(c.channels, c.bits, c.rate, pcm, layout);
    if (c.streamedSize) {
        // As a recorder leaves it when it cannot go back: both sizes unknown.
        const std::size_t data = fixture::ParseWav(wav).header.size() - 4;
        for (std::size_t i = 0; i < 4; ++i) wav[4 + i] = wav[data + i] = 0xFF;
    }
    const std::string in = dir.file("in.wav"), ape = dir.file("out.ape"),
                      back = dir.file("back.wav");
    testing_support::WriteFileBytes(in, wav);

    const ToolRun written =
        RunTool(dir, "apewrite", std::string(c.options) + " " + Quote(in) + " " + Quote(ape));
    ASSERT_EQ(written.exitCode, 0) << written.err;
    const ToolRun decode =
        RunTool(dir, "apedec", "decode " + Quote(ape) + " -o " + Quote(back) + " -f");
    ASSERT_EQ(decode.exitCode, 0) << decode.out << decode.err;
    const Bytes got = testing_support::ReadFileBytes(back);

    const fixture::PcmAudio audio = fixture::ParseWav(wav);
    if (std::string(c.options).find("synthesised") == std::string::npos) {
        EXPECT_EQ(got.size(), wav.size());
        EXPECT_TRUE(got == wav) << "the decoded file differs from the input";
    } else {
        // A plain 44-byte header, the audio, and the bytes after it.
        ASSERT_EQ(got.size(), 44 + audio.data.size() + audio.trailing.size());
        EXPECT_TRUE(std::equal(audio.data.begin(), audio.data.end(), got.begin() + 44));
        EXPECT_TRUE(std::equal(audio.trailing.begin(), audio.trailing.end(),
                               got.begin() + 44 + static_cast<std::ptrdiff_t>(audio.data.size())));
        const fixture::PcmAudio reread = fixture::ParseWav(got);
        EXPECT_EQ(reread.channels, c.channels);
        EXPECT_EQ(reread.bits, c.bits);
        EXPECT_EQ(reread.sampleRate, c.rate);
        EXPECT_EQ(reread.header.size(), 44U);
    }
}

const WavCase kWavCases[] = {
    {"Stereo16Plain", 2, 16, 44100, 20000, 0, false, false, ""},
    {"Stereo16Empty", 2, 16, 44100, 0, 0, false, false, ""},
    {"Mono24SingleBlock", 1, 24, 44100, 1, 2, true, false, "--level 5000"},
    {"Mono8OddLengthWithChunks", 1, 8, 11025, 12345, 0, true, false, "--blocks-per-frame 4000"},
    {"Stereo24PartialBlockExtensible", 2, 24, 96000, 9000, 4, true, true, "--level 4000"},
    {"Mono16OldLayout", 1, 16, 22050, 8001, 1, true, false, "--version 3950 --level 5000"},
    {"Stereo8Synthesised", 2, 8, 8000, 7777, 1, true, false, "--header synthesised --version 3930"},
    {"Stereo16TagsAndJunk", 2, 16, 32000, 10000, 0, true, false,
     "--id3v2 200 --junk 99 --ape-tag Title=Tools --ape-tag Artist=Writer"},
    // Both tags: the APE tag before the ID3v1 tag is not measured, so no trailing data here.
    {"Stereo16BothTags", 2, 16, 32000, 10000, 0, false, false,
     "--ape-tag Title=Tools --id3v1 Tools"},
    {"Mono16StreamedSizes", 1, 16, 16000, 3001, 0, false, false, "--version 3970", true},
    // Legacy versions: frames at any bit and the seek bit table, checksums instead of CRCs,
    // the 8-bit form without offset, the running-sum codes, range-coded runs.
    {"Stereo16Legacy3310Level4000", 2, 16, 44100, 20000, 0, true, false,
     "--version 3310 --level 4000"},
    {"Mono8Legacy3830Checksums", 1, 8, 11025, 12345, 0, true, false,
     "--version 3830 --level 2000 --no-frame-crc"},
    {"Stereo24Legacy3800Level4000", 2, 24, 48000, 9000, 4, true, true,
     "--version 3800 --level 4000"},
    {"Mono16Legacy3881NoOptionalFields", 1, 16, 22050, 30000, 1, true, false,
     "--version 3881 --level 3000 --no-peak-level --no-seek-elements"},
    {"Stereo16Legacy3920Synthesised", 2, 16, 44100, 80000, 0, true, false,
     "--version 3920 --header synthesised"},
};

std::string WavName(const testing::TestParamInfo<WavCase>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Wav, ToolsRoundTrip, testing::ValuesIn(kWavCases), WavName);

// apewrite --damage-frame: apedec verify names that frame and no other; the first, a middle
// one and the short last one, in the current format and in legacy ones (frames that follow
// at any bit, checksums).
void CheckVerifyNamesDamagedFrame(const std::string& options, std::int32_t frame) {
    testing_support::TempDir dir;
    const Bytes pcm = fixture::GeneratePcm(fixture::Signal::Music, 2, 16, 5 * frame + 1000, 4);
    const std::string in = dir.file("in.wav"), good = dir.file("good.ape");
    testing_support::WriteFileBytes(in, fixture::BuildWav(2, 16, 44100, pcm));
    ASSERT_EQ(RunTool(dir, "apewrite", options + " " + Quote(in) + " " + Quote(good)).exitCode, 0);
    const ToolRun clean = RunTool(dir, "apedec", "verify --frames " + Quote(good));
    EXPECT_EQ(clean.exitCode, 0) << clean.out << clean.err;

    for (int damage : {0, 2, 5}) {
        SCOPED_TRACE(damage);
        const std::string bad = dir.file("bad" + std::to_string(damage) + ".ape");
        ASSERT_EQ(RunTool(dir, "apewrite",
                          options + " --damage-frame " + std::to_string(damage) + " " + Quote(in) +
                              " " + Quote(bad))
                      .exitCode,
                  0);
        const ToolRun damaged = RunTool(dir, "apedec", "verify --frames " + Quote(bad));
        EXPECT_EQ(damaged.exitCode, 3) << damaged.out << damaged.err;  // a frame failed its check
        // One line per frame: "frame N, first block B, K blocks, ok" or "..., failed".
        std::istringstream lines(damaged.out + damaged.err);
        std::string line;
        std::vector<int> failed, passed;
        while (std::getline(lines, line)) {
            const std::size_t at = line.find("frame ");
            if (at == std::string::npos || line.find("first block") == std::string::npos)
                continue;
            const int number = std::atoi(line.c_str() + at + 6);
            if (line.find("failed") != std::string::npos)
                failed.push_back(number);
            else if (line.find("ok") != std::string::npos)
                passed.push_back(number);
        }
        std::vector<int> others;
        for (int f = 0; f < 6; ++f)
            if (f != damage)
                others.push_back(f);
        EXPECT_EQ(failed, std::vector<int>{damage}) << damaged.out << damaged.err;
        EXPECT_EQ(passed, others) << damaged.out << damaged.err;
    }
}

TEST(ToolsDamage, VerifyReportsOnlyTheDamagedFrame) {
    CheckVerifyNamesDamagedFrame("--blocks-per-frame 4096", 4096);
}

// apewrite --wide-stage on loud 24-bit audio after a quiet frame: it says how many frames
// overflow in 32 bits, and apedec verify --frames marks exactly that many as passed in the
// wide arithmetic, never the quiet first frame.
TEST(ToolsWideStage, VerifyNamesTheFramesThatNeededTheWideArithmetic) {
    testing_support::TempDir dir;
    constexpr std::int64_t frame = 4096;
    Bytes pcm = fixture::GeneratePcm(fixture::Signal::WhiteNoise, 2, 24, 4 * frame, 9);
    const Bytes quiet = fixture::GeneratePcm(fixture::Signal::QuietSine, 2, 24, frame, 9);
    std::copy(quiet.begin(), quiet.end(), pcm.begin());
    const std::string in = dir.file("in.wav"), out = dir.file("wide.ape");
    testing_support::WriteFileBytes(in, fixture::BuildWav(2, 24, 44100, pcm));
    const ToolRun write = RunTool(
        dir, "apewrite",
        "--level 4000 --blocks-per-frame 4096 --wide-stage " + Quote(in) + " " + Quote(out));
    ASSERT_EQ(write.exitCode, 0) << write.err;
    const std::size_t said = write.err.find("64-bit stage sums; ");
    ASSERT_NE(said, std::string::npos) << write.err;
    const int overflowing = std::atoi(write.err.c_str() + said + 19);
    EXPECT_GT(overflowing, 0) << write.err;

    const ToolRun verify = RunTool(dir, "apedec", "verify --frames " + Quote(out));
    EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
    std::istringstream lines(verify.out);
    std::string line;
    int wide = 0;
    while (std::getline(lines, line)) {
        if (line.find("first block") == std::string::npos)
            continue;
        EXPECT_NE(line.find(", ok"), std::string::npos) << line;
        if (line.find("ok, 64-bit stage sums") != std::string::npos) {
            ++wide;
            EXPECT_EQ(line.find("frame 0,"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(wide, overflowing) << verify.out;
}

TEST(ToolsDamage, VerifyReportsOnlyTheDamagedLegacyFrame) {
    for (const char* options : {"--version 3700 --level 3000", "--version 3860 --no-frame-crc"}) {
        SCOPED_TRACE(options);
        CheckVerifyNamesDamagedFrame(options, 9216);
    }
}

}  // namespace

namespace {

// apewrite's answers to what it cannot do: usage errors (2) and inputs it cannot code (1).
TEST(ToolsApewrite, RefusesBadUsageAndInput) {
    testing_support::TempDir dir;
    const std::string wav = dir.file("in.wav"), text = dir.file("text.wav"),
                      out = dir.file("o.ape");
    testing_support::WriteFileBytes(
        wav, fixture::BuildWav(2, 16, 44100,
                               fixture::GeneratePcm(fixture::Signal::Music, 2, 16, 100, 1)));
    testing_support::WriteFileBytes(text, Bytes{'h', 'e', 'l', 'l', 'o'});
    struct Case {
        std::string args;
        int exitCode;
    };
    const std::string files = " " + Quote(wav) + " " + Quote(out);
    const Case cases[] = {
        {"--help", 0},
        {files, 0},
        {"--version 3929" + files, 2},
        {"--version 3895" + files, 2},  // no reader decodes 3891 to 3899
        {"--version 3920 --level 5000" + files, 2},
        {"--version 3990 --no-frame-crc" + files, 2},
        {"--version 3990 --no-peak-level" + files, 2},
        {"--version 3910 --no-frame-crc" + files, 1},  // such frames hold silence only
        {"--version 3940 --level 5000" + files, 2},
        {"--version 3940 --wide-stage" + files, 2},
        {"--level 2500" + files, 2},
        {"--version 3960 --blocks-per-frame 4096" + files, 2},
        {"--blocks-per-frame 0" + files, 2},
        {"--header maybe" + files, 2},
        {"--id3v2 5" + files, 2},
        {"--ape-tag =x" + files, 2},
        {"--frobnicate" + files, 2},
        {Quote(wav), 2},
        {Quote(text) + " " + Quote(out), 1},
        {"--damage-frame 1" + files, 1},  // the file has one frame only
        {Quote(dir.file("missing.wav")) + " " + Quote(out), 1},
        {Quote(wav) + " " + Quote(dir.file("no/such/dir/o.ape")), 1},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool(dir, "apewrite", c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args << "\n" << run.err;
        if (c.exitCode == 2) {
            EXPECT_NE(run.err.find("usage:"), std::string::npos) << c.args;
        }
    }
}

}  // namespace

namespace {

// --trailing-bytes: fewer bytes than the WAV file has keep its first ones; more are made up,
// and come back as they were written.
TEST(ToolsApewrite, TrailingBytesComeBackAsAsked) {
    testing_support::TempDir dir;
    fixture::WavLayout layout;
    layout.chunksAfterData = fixture::Chunk("note", Bytes(20, 0x33));  // 28 bytes after the audio
    const Bytes wav = fixture::BuildWav(
        1, 16, 22050, fixture::GeneratePcm(fixture::Signal::Music, 1, 16, 3000, 8), layout);
    const fixture::PcmAudio audio = fixture::ParseWav(wav);
    ASSERT_EQ(audio.trailing.size(), 28U);
    const std::string in = dir.file("in.wav");
    testing_support::WriteFileBytes(in, wav);
    for (int count : {0, 5, 28, 100}) {
        SCOPED_TRACE(count);
        const std::string ape = dir.file("t.ape"), back = dir.file("t.wav");
        ASSERT_EQ(RunTool(dir, "apewrite",
                          "--trailing-bytes " + std::to_string(count) + " " + Quote(in) + " " +
                              Quote(ape))
                      .exitCode,
                  0);
        ASSERT_EQ(
            RunTool(dir, "apedec", "decode " + Quote(ape) + " -o " + Quote(back) + " -f").exitCode,
            0);
        const Bytes got = testing_support::ReadFileBytes(back);
        const std::size_t audioEnd = audio.header.size() + audio.data.size();
        ASSERT_EQ(got.size(), audioEnd + static_cast<std::size_t>(count));
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(audioEnd),
                               wav.begin()));
        const std::size_t kept = std::min<std::size_t>(static_cast<std::size_t>(count), 28U);
        EXPECT_TRUE(std::equal(audio.trailing.begin(),
                               audio.trailing.begin() + static_cast<std::ptrdiff_t>(kept),
                               got.begin() + static_cast<std::ptrdiff_t>(audioEnd)));
    }
}

}  // namespace
