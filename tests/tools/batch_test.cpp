// apedec over many inputs as a user names them: several files at once into a folder, a line
// each and a total, the worst exit status, files known by their bytes whatever their names,
// standard input from a pipe, "--" and -q.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/test_files.h"
#include "writer/lib/ape_file_writer.h"
#include "writer/lib/signal_generator.h"
#include "writer/lib/wav_file.h"

namespace {

using testing_support::Bytes;
using testing_support::FileExists;
using testing_support::ReadFileBytes;
using testing_support::RealFixture;
using testing_support::RunShell;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// A WAV file and the APE file the fixture writer makes of it; `damageFrame` spoils a frame.
struct Sample {
    Bytes wav;
    Bytes ape;
};
Sample MakeSample(unsigned seed, std::int64_t damageFrame = -1) {
    Sample s;
    const Bytes pcm = fixture::GeneratePcm(fixture::Signal::Music, 2, 16, 3 * 4096 + 77, seed);
    s.wav = fixture::BuildWav(2, 16, 44100, pcm);
    fixture::WriterOptions options;
    options.blocksPerFrame = 4096;
    options.damageFrame = damageFrame;
    s.ape = fixture::WriteApe(fixture::ParseWav(s.wav), options);
    return s;
}

std::size_t Count(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

TEST(DecodeBatch, TheRealFilesIntoAFolderEqualTheirSingleDecodes) {
    // Every real file, as `apedec decode *.ape -o DIR` names them: the complete ones decode,
    // the header-only ones decode to what they hold, the damaged headers fail; each WAV is the
    // one a decode of that file alone writes, and the status is the worst, 1.
    const std::vector<std::string> names = {"damaged-header-a.ape",
                                            "damaged-header-b.ape",
                                            "v3900-l4000-header-only.ape",
                                            "v3960-l2000-header-only.ape",
                                            "v3990-l2000-mono24-48k.ape",
                                            "v3990-l2000-mono8-22k.ape",
                                            "v3990-l3000-stereo16-apetag-id3v1.ape",
                                            "v3990-l3000-stereo16-id3v2.ape",
                                            "v3990-l3000-stereo16.ape",
                                            "v3990-l5000-stereo16.ape"};
    TempDir dir;
    std::vector<std::string> args = {"decode", "--threads", "4", "-o", dir.file("wav")};
    for (const std::string& name : names) args.push_back(RealFixture(name));
    const auto all = RunTool("apedec", args);
    EXPECT_EQ(all.status, 1) << all.err;
    EXPECT_NE(all.err.find("1 of 10 files had damaged frames, 2 could not be decoded\n"),
              std::string::npos)
        << all.err;
    std::size_t decoded = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string stem = name.substr(0, name.size() - 4);
        const std::string batchWav = dir.file("wav/" + stem + ".wav");
        const auto one = RunTool("apedec", {"decode", RealFixture(name), "-o", dir.file("one.wav"),
                                            "-f", "--threads", "1"});
        EXPECT_NE(all.err.find(RealFixture(name) + ": "), std::string::npos);
        if (one.status == 1) {
            EXPECT_FALSE(FileExists(batchWav));
            continue;
        }
        ASSERT_TRUE(FileExists(batchWav));
        const Bytes wav = ReadFileBytes(batchWav);
        EXPECT_TRUE(wav == ReadFileBytes(dir.file("one.wav")));
        ++decoded;
        // The complete files must not decode to silence: the last bytes of a music file are
        // not all zero.
        if (name.find("header") == std::string::npos) {
            std::size_t loud = 0;
            for (std::size_t i = 44; i < wav.size(); ++i) loud += wav[i] != 0 && wav[i] != 0x80;
            EXPECT_GT(loud, wav.size() / 4);
        }
    }
    EXPECT_EQ(decoded, 8u);
    // The lines come in the order the files were named.
    std::size_t at = 0;
    for (const std::string& name : names) {
        const std::size_t found = all.err.find(RealFixture(name) + ":", at);
        EXPECT_NE(found, std::string::npos) << name;
        at = found == std::string::npos ? at : found;
    }
}

TEST(DecodeBatch, EachFileHasItsLineAndTheWorstStatusWins) {
    TempDir dir;
    const Sample good = MakeSample(1), other = MakeSample(2), bad = MakeSample(3, 1);
    WriteFileBytes(dir.file("a.ape"), good.ape);
    WriteFileBytes(dir.file("b.ape"), other.ape);
    WriteFileBytes(dir.file("bad.ape"), bad.ape);
    struct Case {
        const char* label;
        std::vector<std::string> files;
        int status;
        std::size_t wavs;
    };
    const Case cases[] = {
        {"all good", {"a.ape", "b.ape"}, 0, 2},
        {"one damaged", {"a.ape", "bad.ape", "b.ape"}, 3, 3},
        {"one missing", {"a.ape", "missing.ape", "b.ape"}, 1, 2},
        {"missing and damaged", {"bad.ape", "missing.ape"}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string out = dir.file(std::string("out-") + c.label);
        std::vector<std::string> args = {"decode", "--output-dir", out};
        for (const std::string& f : c.files) args.push_back(dir.file(f));
        const auto r = RunTool("apedec", args);
        EXPECT_EQ(r.status, c.status) << r.err;
        std::size_t wavs = 0;
        for (const std::string& f : c.files) {
            const std::string wav = out + "/" + f.substr(0, f.size() - 4) + ".wav";
            if (f == "missing.ape") {
                EXPECT_NE(r.err.find(dir.file(f) + ": error 1002: the file does not exist"),
                          std::string::npos)
                    << r.err;
                EXPECT_FALSE(FileExists(wav));
                continue;
            }
            ASSERT_TRUE(FileExists(wav)) << f;
            const Sample& s = f == "a.ape" ? good : f == "b.ape" ? other : bad;
            if (f != "bad.ape") {
                EXPECT_TRUE(ReadFileBytes(wav) == s.wav) << f;
            }
            ++wavs;
        }
        EXPECT_EQ(wavs, c.wavs);
        EXPECT_EQ(Count(r.err, ": decoded"), c.wavs) << r.err;
        EXPECT_NE(r.err.find(" of " + std::to_string(c.files.size()) + " files had damaged frames"),
                  std::string::npos)
            << r.err;
    }
}

TEST(DecodeBatch, OutputNamesAndTheirRefusals) {
    TempDir dir;
    const Sample s = MakeSample(4);
    WriteFileBytes(dir.file("song.ape"), s.ape);
    WriteFileBytes(dir.file("x.bin"), s.ape);
    testing_support::RunShell("mkdir '" + dir.file("sub") + "'");
    WriteFileBytes(dir.file("sub/song.ape"), s.ape);

    // One input and an existing folder: NAME.wav there. A name that ends in a separator is a
    // folder, made when missing.
    auto r = RunTool("apedec", {"decode", dir.file("song.ape"), "-o", dir.file("sub")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadFileBytes(dir.file("sub/song.wav")) == s.wav);
    r = RunTool("apedec", {"decode", dir.file("x.bin"), "-o", dir.file("new/")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadFileBytes(dir.file("new/x.wav")) == s.wav);

    // Two inputs of the same name into one folder: the second is refused, the first written.
    r = RunTool("apedec",
                {"decode", dir.file("song.ape"), dir.file("sub/song.ape"), "-o", dir.file("same")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("also the output of an earlier input"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadFileBytes(dir.file("same/song.wav")) == s.wav);

    // Usage: -o - with several inputs, standard input into a folder, standard input twice.
    const std::vector<std::vector<std::string>> usage = {
        {"decode", dir.file("song.ape"), dir.file("x.bin"), "-o", "-"},
        {"decode", "-", "--output-dir", dir.file("sub")},
        {"decode", "-", "-", "-o", dir.file("y.wav")},
        {"decode", "--output-dir"},
    };
    for (const auto& args : usage) {
        r = RunTool("apedec", args);
        EXPECT_EQ(r.status, 2) << args[1];
        EXPECT_NE(r.err.find("usage: apedec decode"), std::string::npos) << r.err;
    }
}

TEST(AnyInput, TheBytesDecideNotTheName) {
    TempDir dir;
    const Sample s = MakeSample(5);
    for (const char* name : {"x.bin", "noextension", "UPPER.APE", "-dash.ape"}) {
        SCOPED_TRACE(name);
        WriteFileBytes(dir.file(name), s.ape);
        // "--" ends the options, so that a name starting with '-' is a file.
        const auto r =
            RunTool("apedec", {"decode", "-o", dir.file("out.wav"), "-f", "--", dir.file(name)});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(ReadFileBytes(dir.file("out.wav")) == s.wav);
        const auto v = RunTool("apedec", {"verify", dir.file(name)});
        EXPECT_EQ(v.status, 0) << v.err;
        const auto i = RunTool("apedec", {"info", dir.file(name)});
        EXPECT_EQ(i.status, 0) << i.err;
        EXPECT_NE(i.out.find("totalFrames: 4\n"), std::string::npos) << i.out;
    }
    // A name starting with '-' without "--" is an option, and an unknown one.
    const auto r = RunTool("apedec", {"decode", "-dash.ape"});
    EXPECT_EQ(r.status, 2);
    // Bytes that are not APE, under an APE name or another, are refused for their bytes.
    WriteFileBytes(dir.file("text.ape"), Bytes{'h', 'e', 'l', 'l', 'o'});
    WriteFileBytes(dir.file("text.bin"), Bytes{'h', 'e', 'l', 'l', 'o'});
    for (const char* name : {"text.ape", "text.bin"}) {
        const auto v = RunTool("apedec", {"verify", dir.file(name)});
        EXPECT_EQ(v.status, 1);
        EXPECT_NE(v.err.find(": error 1002: no APE signature"), std::string::npos) << v.err;
    }
}

TEST(AnyInput, StandardInputFromAPipeOrAFile) {
    // `cat FILE | apedec decode - -o -` gives what `apedec decode FILE -o -` gives; so does
    // standard input redirected from the file (which can seek), and verify and info read it.
    TempDir dir;
    const Sample s = MakeSample(6);
    WriteFileBytes(dir.file("song.ape"), s.ape);
    const std::string song = "'" + dir.file("song.ape") + "'";
    const std::string out = "'" + dir.file("out.wav") + "'";
    const std::string named = "'" + dir.file("named.wav") + "'";
    auto r = RunShell("apedec decode " + song + " -o - > " + named);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(ReadFileBytes(dir.file("named.wav")) == s.wav);
    for (const std::string& feed : {"cat " + song + " | apedec decode - -o - > " + out,
                                    "cat " + song + " | apedec decode - > " + out,
                                    "apedec decode - -o - < " + song + " > " + out,
                                    "cat " + song + " | apedec decode - -o " + out + " -f"}) {
        SCOPED_TRACE(feed);
        r = RunShell(feed);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(ReadFileBytes(dir.file("out.wav")) == ReadFileBytes(dir.file("named.wav")));
    }
    r = RunShell("cat " + song + " | apedec verify --threads 3 -");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "-: ok, 4 frames, 12365 blocks\n");
    r = RunShell("cat " + song + " | apedec info -");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("totalBlocks: 12365\n"), std::string::npos) << r.out;
    // An empty pipe is no APE file.
    r = RunShell("apedec verify - < /dev/null");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("-: error 1002"), std::string::npos) << r.err;
}

TEST(VerifyBatch, QuietPrintsOnlyWhatWentWrong) {
    TempDir dir;
    WriteFileBytes(dir.file("a.ape"), MakeSample(7).ape);
    WriteFileBytes(dir.file("bad.ape"), MakeSample(8, 2).ape);
    auto r = RunTool("apedec", {"verify", "-q", dir.file("a.ape"), dir.file("a.ape")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    r = RunTool("apedec", {"verify", "--quiet", dir.file("a.ape"), dir.file("bad.ape")});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, dir.file("bad.ape") + ": FAILED, 1 of 4 frames failed (frames 2)\n");
    EXPECT_EQ(r.err, "1 of 2 files had damaged frames\n");
    r = RunTool("apedec", {"decode", "-q", dir.file("a.ape"), "-o", dir.file("a.wav")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(FileExists(dir.file("a.wav")));
}

TEST(VerifyBatch, ManyFilesOnManyThreadsKeepTheirOrder) {
    // Files side by side on the threads: the lines are those of one thread, in order.
    TempDir dir;
    std::vector<std::string> files;
    for (unsigned i = 0; i < 12; ++i) {
        files.push_back(dir.file("f" + std::to_string(i) + ".ape"));
        WriteFileBytes(files.back(), MakeSample(20 + i, i % 5 == 3 ? 1 : -1).ape);
    }
    std::vector<std::string> one = {"verify", "--frames", "--threads", "1"};
    std::vector<std::string> many = {"verify", "--frames", "--threads", "8"};
    one.insert(one.end(), files.begin(), files.end());
    many.insert(many.end(), files.begin(), files.end());
    const auto a = RunTool("apedec", one);
    const auto b = RunTool("apedec", many);
    EXPECT_EQ(a.status, 3);
    EXPECT_EQ(b.status, 3);
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, b.err);
    EXPECT_EQ(Count(b.out, ": FAILED"), 2u);
    EXPECT_EQ(Count(b.out, ": ok"), 10u);
}

}  // namespace
