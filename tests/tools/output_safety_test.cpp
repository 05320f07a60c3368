// apedec's outputs are never lost: a failed write leaves an existing target as it was and no
// temporary file, names the system's reason, and never removes a target that is not a
// regular file. The full file system is a small tmpfs of the test's own (in a mount namespace
// of its own, gone with it); the failing pipe is a FIFO whose reader stops early. No device
// node of the machine is ever named as an output.
#include <gtest/gtest.h>

#include <string>

#include "support/run_tool.h"
#include "support/test_files.h"
#include "writer/lib/ape_file_writer.h"
#include "writer/lib/signal_generator.h"
#include "writer/lib/wav_file.h"

namespace {

using testing_support::Bytes;
using testing_support::ReadFileBytes;
using testing_support::RunShell;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// A file of about 1 MB of WAV data, so that a 256 KB file system cannot hold its output.
Bytes MakeApe(Bytes* wav) {
    const Bytes pcm = fixture::GeneratePcm(fixture::Signal::Music, 2, 16, 262144, 31);
    *wav = fixture::BuildWav(2, 16, 44100, pcm);
    fixture::WriterOptions options;
    options.blocksPerFrame = 65536;
    return fixture::WriteApe(fixture::ParseWav(*wav), options);
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

TEST(OutputSafety, AFullFileSystemLeavesTheOldTargetAndNoTemporaryFile) {
    TempDir dir;
    Bytes wav;
    WriteFileBytes(dir.file("song.ape"), MakeApe(&wav));
    const std::string old = "the old file, which must survive\n";
    WriteFileBytes(dir.file("old.wav"), Bytes(old.begin(), old.end()));
    // In a mount namespace of its own: a 256 KB tmpfs over a folder, the old target copied
    // into it, a decode over it that cannot fit; then what is left there.
    const std::string script =
        "unshare -rm sh -ec '\n"
        "mkdir " +
        Quoted(dir.file("small")) +
        "\n"
        "mount -t tmpfs -o size=256k tmpfs " +
        Quoted(dir.file("small")) +
        "\n"
        "cp " +
        Quoted(dir.file("old.wav")) + " " + Quoted(dir.file("small/target.wav")) +
        "\n"
        "status=0\n"
        "apedec decode " +
        Quoted(dir.file("song.ape")) + " -o " + Quoted(dir.file("small/target.wav")) +
        " -f --threads 2 || status=$?\n"
        "echo status=$status\n"
        "ls -A " +
        Quoted(dir.file("small")) +
        "\n"
        "cmp " +
        Quoted(dir.file("old.wav")) + " " + Quoted(dir.file("small/target.wav")) +
        " && echo unchanged\n"
        "'\n";
    const auto r = RunShell(script);
    if (r.status != 0 && r.err.find("unshare") != std::string::npos)
        GTEST_SKIP() << "no mount namespace here: " << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "status=1\ntarget.wav\nunchanged\n") << r.err;
    EXPECT_NE(
        r.err.find(dir.file("small/target.wav") + ": writing failed (No space left on device)"),
        std::string::npos)
        << r.err;

    // The same decode with room: the target replaced in one step, nothing else left.
    const auto ok = RunShell("apedec decode " + Quoted(dir.file("song.ape")) + " -o " +
                             Quoted(dir.file("old.wav")) + " -f; ls -A " + Quoted(dir.path()));
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "old.wav\nsmall\nsong.ape\n");
    EXPECT_TRUE(ReadFileBytes(dir.file("old.wav")) == wav);
}

TEST(OutputSafety, WithoutForceAnExistingTargetIsRefusedUntouched) {
    TempDir dir;
    Bytes wav;
    WriteFileBytes(dir.file("song.ape"), MakeApe(&wav));
    WriteFileBytes(dir.file("song.wav"), Bytes{'k', 'e', 'e', 'p'});
    const auto r = RunShell("apedec decode " + Quoted(dir.file("song.ape")) +
                            " || echo $?; ls -A " + Quoted(dir.path()));
    EXPECT_EQ(r.out, "1\nsong.ape\nsong.wav\n");
    EXPECT_NE(r.err.find("already exists (use -f to overwrite)"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadFileBytes(dir.file("song.wav")) == (Bytes{'k', 'e', 'e', 'p'}));
}

TEST(OutputSafety, APipeTargetIsWrittenDirectlyAndNeverRemoved) {
    TempDir dir;
    Bytes wav;
    WriteFileBytes(dir.file("song.ape"), MakeApe(&wav));
    const std::string fifo = Quoted(dir.file("fifo"));
    // A reader that takes everything: the WAV comes through the FIFO whole, with or without -f.
    auto r = RunShell("mkfifo " + fifo + "\ncat " + fifo + " > " + Quoted(dir.file("got.wav")) +
                      " &\napedec decode " + Quoted(dir.file("song.ape")) + " -o " + fifo +
                      "\nwait\ntest -p " + fifo + " && echo still-a-fifo");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "still-a-fifo\n");
    EXPECT_TRUE(ReadFileBytes(dir.file("got.wav")) == wav);

    // A reader that stops after 1000 bytes: the write fails with its reason, exit 1, and the
    // FIFO is still there.
    r = RunShell("head -c 1000 " + fifo + " > /dev/null &\nstatus=0\napedec decode " +
                 Quoted(dir.file("song.ape")) + " -o " + fifo + " -f || status=$?\nwait\n" +
                 "echo status=$status\ntest -p " + fifo + " && echo still-a-fifo");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "status=1\nstill-a-fifo\n");
    EXPECT_NE(r.err.find(dir.file("fifo") + ": writing failed (Broken pipe)"), std::string::npos)
        << r.err;

    // Standard output into a pipe that closes early: the same reason, and status 1.
    r = RunShell("{ s=0; apedec decode " + Quoted(dir.file("song.ape")) +
                 " -o - || s=$?; echo $s > " + Quoted(dir.file("status")) +
                 "; } | head -c 100 > /dev/null\n" + "echo status=$(cat " +
                 Quoted(dir.file("status")) + ")");
    EXPECT_EQ(r.out, "status=1\n") << r.err;
    EXPECT_NE(r.err.find("standard output: writing failed (Broken pipe)"), std::string::npos)
        << r.err;
}

}  // namespace

namespace {

TEST(OutputSafety, AFlacOutputThatFailsLeavesTheOldFileAndNeverTakesAPipe) {
    TempDir dir;
    Bytes wav;
    WriteFileBytes(dir.file("song.ape"), MakeApe(&wav));
    const std::string old = "the old file, which must survive\n";
    WriteFileBytes(dir.file("old.flac"), Bytes(old.begin(), old.end()));
    const auto probe =
        RunTool("apedec", {"decode", dir.file("song.ape"), "-o", dir.file("probe.flac")});
    if (probe.err.find("FLAC output is not in this build") != std::string::npos)
        GTEST_SKIP() << probe.err;
    ASSERT_EQ(probe.status, 0) << probe.err;
    // A 64 KB tmpfs of the test's own cannot hold the FLAC file.
    const std::string small = Quoted(dir.file("small"));
    const auto r = RunShell(
        "unshare -rm sh -ec 'mkdir " + small + "\nmount -t tmpfs -o size=64k tmpfs " + small +
        "\ncp " + Quoted(dir.file("old.flac")) + " " + small +
        "/target.flac\nstatus=0\napedec decode " + Quoted(dir.file("song.ape")) + " -o " + small +
        "/target.flac -f || status=$?\necho status=$status\nls -A " + small + "\ncmp " +
        Quoted(dir.file("old.flac")) + " " + small + "/target.flac && echo unchanged\n'");
    if (r.status != 0 && r.err.find("unshare") != std::string::npos)
        GTEST_SKIP() << "no mount namespace here: " << r.err;
    EXPECT_EQ(r.out, "status=1\ntarget.flac\nunchanged\n") << r.err;
    // FLAC rewrites its start when done: a FIFO is refused, and stays.
    const std::string fifo = Quoted(dir.file("fifo.flac"));
    const auto f = RunShell("mkfifo " + fifo + "\nstatus=0\napedec decode " +
                            Quoted(dir.file("song.ape")) + " -o " + fifo + " -f || status=$?\n" +
                            "echo status=$status\ntest -p " + fifo + " && echo still-a-fifo");
    EXPECT_EQ(f.out, "status=1\nstill-a-fifo\n") << f.err;
    EXPECT_NE(f.err.find("not a regular file"), std::string::npos) << f.err;
}

}  // namespace
