// apedec verify as a user runs it: the line per file, the lines per frame, link files, a
// batch of files with its summary, and the exit statuses.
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
using testing_support::RealFixture;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Two full frames of 4096 blocks and a short last one of 1000, 9192 in all, so the tests see both
// frame lengths.
constexpr std::int32_t kBlocks = 2 * 4096 + 1000;

// Builds a 16-bit stereo image of kBlocks blocks, with the frame numbered `damageFrame`, counted
// from 0, written as damaged. The default of -1 matches no frame and gives a sound file. The audio
// settings are the same on each call, so a good and a bad image differ only in the damage asked
// for.
Bytes MakeApe(std::int64_t damageFrame = -1) {
    const Bytes pcm = fixture::GeneratePcm(fixture::Signal::Music, 2, 16, kBlocks, 2);
    fixture::WriterOptions options;
    // The block counts and frame numbers expected below rest on this length; change it together
    // with kBlocks.
    options.blocksPerFrame = 4096;
    options.damageFrame = damageFrame;
    return fixture::WriteApe(fixture::ParseWav(fixture::BuildWav(2, 16, 44100, pcm)), options);
}

TEST(VerifyCommand, OneLinePerFileAndOnePerFrame) {
    TempDir dir;
    const std::string good = dir.file("good.ape"), bad = dir.file("bad.ape");
    WriteFileBytes(good, MakeApe());
    WriteFileBytes(bad, MakeApe(1));

    auto r = RunTool("apedec", {"verify", good});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, good + ": ok, 3 frames, 9192 blocks\n");

    r = RunTool("apedec", {"verify", "--frames", bad});
    // Status 3 means that the file was read but frames failed their check; 1 is kept for files
    // that cannot be read and 2 for wrong usage.
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, bad +
                         ": FAILED, 1 of 3 frames failed (frames 1)\n"
                         "  frame 0, first block 0, 4096 blocks, ok\n"
                         "  frame 1, first block 4096, 4096 blocks, failed\n"
                         "  frame 2, first block 8192, 1000 blocks, ok\n");
    // A single file gets no summary line, even when it is damaged; compare the batch test, where
    // the summary goes to standard error.
    EXPECT_EQ(r.err, "");
}

TEST(VerifyCommand, ALinkFileChecksTheFramesOfItsRange) {
    TempDir dir;
    WriteFileBytes(dir.file("image.ape"), MakeApe(2));
    // The range takes in its start block and leaves out its end block. From 1000 to 9192 it holds
    // 8192 blocks: 4096 - 1000 = 3096 of frame 0, all 4096 of frame 1 and the 1000 of frame 2. The
    // first blocks in the report count from the start of the range, hence 0, 3096 and 7192.
    WriteFileBytes(dir.file("a.apl"), fixture::BuildLinkFile("image.ape", 1000, kBlocks));
    WriteFileBytes(dir.file("b.apl"), fixture::BuildLinkFile("image.ape", 1000, 9000));
    auto r = RunTool("apedec", {"verify", "--frames", dir.file("a.apl")});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, dir.file("a.apl") +
                         ": FAILED, 1 of 3 frames failed (frames 2)\n"
                         "  frame 0, first block 0, 3096 blocks, ok\n"
                         "  frame 1, first block 3096, 4096 blocks, ok\n"
                         "  frame 2, first block 7192, 1000 blocks, failed\n");
    // A range that ends inside the damaged frame never reaches its check.
    r = RunTool("apedec", {"verify", dir.file("b.apl")});
    EXPECT_EQ(r.status, 0);
    // 9000 - 1000 = 8000 blocks. Frame 2 begins at block 8192, so the range takes 808 of its 1000
    // blocks; it still counts as one of the three frames.
    EXPECT_EQ(r.out, dir.file("b.apl") + ": ok, 3 frames, 8000 blocks\n");
}

TEST(VerifyCommand, ABatchOfFiles) {
    TempDir dir;
    const std::string good = dir.file("good.ape"), bad = dir.file("bad.ape");
    WriteFileBytes(good, MakeApe());
    WriteFileBytes(bad, MakeApe(0));
    // The good file is named twice and reported twice: results come in the order of the arguments,
    // and a damaged file in between does not stop the run.
    auto r = RunTool("apedec", {"verify", good, bad, good});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, good + ": ok, 3 frames, 9192 blocks\n" + bad +
                         ": FAILED, 1 of 3 frames failed (frames 0)\n" + good +
                         ": ok, 3 frames, 9192 blocks\n");
    EXPECT_EQ(r.err, "1 of 3 files had damaged frames\n");

    // A file that cannot be opened makes the status 1; the others are still checked.
    r = RunTool("apedec", {"verify", dir.file("missing.ape"), good});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, good + ": ok, 3 frames, 9192 blocks\n");
    EXPECT_NE(r.err.find(dir.file("missing.ape") + ": error 1002"), std::string::npos) << r.err;
    // The file that could not be read counts in the total of 2 but not among the damaged ones.
    EXPECT_NE(r.err.find("0 of 2 files had damaged frames, 1 could not be read"), std::string::npos)
        << r.err;
}

TEST(VerifyCommand, RealFiles) {
    // The short 3960 file is one silent frame that passes its check. The 3900 file opens
    // through the legacy decoder, but holds no audio: every one of its frames fails, and it
    // ends before its frames start (how far, the old layout does not tell: at least until the
    // last frame's first byte).
    const std::string silent = RealFixture("v3960-l2000-header-only.ape");
    auto r = RunTool("apedec", {"verify", silent});
    EXPECT_EQ(r.status, 0);
    // The word "frames" stays plural for a count of one.
    EXPECT_EQ(r.out, silent + ": ok, 1 frames, 162496 blocks\n");
    const std::string headerOnly = RealFixture("v3900-l4000-header-only.ape");
    r = RunTool("apedec", {"verify", headerOnly});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, headerOnly +
                         ": FAILED, 10 of 10 frames failed (frames 0, 1, 2, 3, 4, 5, 6, "
                         "7, 8, 9)\n");
    EXPECT_EQ(
        r.err,
        headerOnly + ": the file ends at least 1526227 bytes early: frames 0 to 9 are missing\n");
    for (const char* name : {"damaged-header-a.ape", "damaged-header-b.ape"}) {
        r = RunTool("apedec", {"verify", RealFixture(name)});
        // Either outcome will do: the file may be refused when it is opened, or open and then fail
        // in its frames. What must not happen is a success.
        EXPECT_TRUE(r.status == 1 || r.status == 3) << name;
    }
}

TEST(VerifyCommand, EveryFrameOfTheCompleteRealFilesIsOk) {
    // The block counts cover the short last frame too: 156556 is two frames of 73728 blocks and
    // one of 9100.
    const struct {
        const char* name;
        int frames;
        int blocks;
    } cases[] = {
        {"v3990-l3000-stereo16.ape", 3, 156556},
        {"v3990-l3000-stereo16-apetag-id3v1.ape", 3, 156556},
        {"v3990-l3000-stereo16-id3v2.ape", 3, 156556},
        {"v3990-l5000-stereo16.ape", 1, 93624},
        {"v3990-l2000-mono24-48k.ape", 4, 240000},
        {"v3990-l2000-mono8-22k.ape", 1, 7119},
    };
    std::vector<std::string> args{"verify"};
    std::string expected;
    for (const auto& c : cases) {
        args.push_back(RealFixture(c.name));
        // The path just added to the arguments is reused here, so the expected lines have the same
        // paths in the same order as the command.
        expected += args.back() + ": ok, " + std::to_string(c.frames) + " frames, " +
                    std::to_string(c.blocks) + " blocks\n";
    }
    const auto r = RunTool("apedec", args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
}

TEST(LinkFilesInEveryCommand, InfoDecodeAndVerifyTakeThem) {
    TempDir dir;
    WriteFileBytes(dir.file("image.ape"), MakeApe());
    // 5000 blocks across the first frame boundary: 4086 from frame 0 and 914 from frame 1, which
    // is why verify counts 2 frames below.
    Bytes link = fixture::BuildLinkFile("image.ape", 10, 5010);
    WriteFileBytes(dir.file("t.apl"), link);
    // info: the image's information, with the range's own WAV header size.
    auto r = RunTool("apedec", {"info", dir.file("t.apl")});
    EXPECT_EQ(r.status, 0) << r.err;
    // The leading line break ties the match to a whole line, so a longer key with the same ending
    // cannot pass for it. The count is the whole image's, not the range's 5000.
    EXPECT_NE(r.out.find("\ntotalBlocks: 9192\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nwavHeaderBytes: 44\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nwavTrailingBytes: 0\n"), std::string::npos) << r.out;
    r = RunTool("apedec", {"decode", dir.file("t.apl"), "-o", dir.file("t.wav")});
    EXPECT_EQ(r.status, 0) << r.err;
    // A 44-byte header and 5000 blocks of 4 bytes, two channels of 16 bits: 20044 bytes.
    EXPECT_EQ(testing_support::ReadFileBytes(dir.file("t.wav")).size(), 44u + 5000u * 4u);
    r = RunTool("apedec", {"verify", dir.file("t.apl")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, dir.file("t.apl") + ": ok, 2 frames, 5000 blocks\n");
    // A link to an image that is not there cannot be opened by any of them.
    WriteFileBytes(dir.file("lost.apl"), fixture::BuildLinkFile("lost.ape", 0, 10));
    for (const char* command : {"info", "decode", "verify"}) {
        r = RunTool("apedec", {command, dir.file("lost.apl")});
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_NE(r.err.find("error 1002"), std::string::npos) << command << ": " << r.err;
    }
}

TEST(VerifyCommand, UsageErrors) {
    // No file, an option but still no file, and an unknown option. Each must end in status 2 with
    // the usage text; x.ape is never created here.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"verify"}, {"verify", "--frames"}, {"verify", "--bogus", "x.ape"}}) {
        const auto r = RunTool("apedec", args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage: apedec verify"), std::string::npos) << r.err;
    }
}

}  // namespace
