// apedec's FLAC output checked by the FLAC project's own tools: every real file converted
// passes `flac -t`, and `flac -d --keep-foreign-metadata` gives back exactly the WAV file
// that apedec decodes (the stored header, 68 bytes in one of them, and the trailing chunks);
// `metaflac` shows the tag's comments under players' names and the covers as pictures; the
// tracks of a CD image become FLAC files with the cue sheet's values.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/test_files.h"
#include "writer/lib/ape_file_writer.h"
#include "writer/lib/signal_generator.h"
#include "writer/lib/tag_writer.h"
#include "writer/lib/wav_file.h"

namespace {

// The test support of the tools' tests: files, fixtures and running the tools.
using namespace testing_support;

struct Shell {
    int status = -1;
    std::string out;  // standard output and error together
};

// Runs a command of the FLAC tools through the shell (they are on the PATH that the test
// command's dependencies install).
Shell RunShell(const std::string& command) {
    Shell result;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Quote(const std::string& path) {
    return "'" + path + "'";
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Converts `ape` to FLAC and back with the FLAC tools; the WAV file must be apedec's own.
void ExpectFlacRestoresTheWav(const std::string& ape, const TempDir& dir, const std::string& name) {
    const std::string flac = dir.file(name + ".flac"), wav = dir.file(name + ".wav"),
                      back = dir.file(name + ".back.wav");
    const auto converted = RunTool("apedec", {"decode", ape, "-o", flac});
    ASSERT_EQ(converted.status, 0) << converted.err;
    EXPECT_TRUE(Has(converted.err, "(FLAC level 8)")) << converted.err;
    ASSERT_EQ(RunTool("apedec", {"decode", ape, "-o", wav}).status, 0);
    const Shell test = RunShell("flac -s -t " + Quote(flac));
    EXPECT_EQ(test.status, 0) << test.out;
    const Shell decoded =
        RunShell("flac -s -f -d --keep-foreign-metadata " + Quote(flac) + " -o " + Quote(back));
    ASSERT_EQ(decoded.status, 0) << decoded.out;
    const Bytes original = ReadFileBytes(wav);
    EXPECT_TRUE(ReadFileBytes(back) == original);
    // Not silence: the proof is in the PCM itself.
    const fixture::PcmAudio audio = fixture::ParseWav(original);
    const std::uint8_t silence = audio.bits == 8 ? 0x80 : 0x00;
    EXPECT_TRUE(std::any_of(audio.data.begin(), audio.data.end(),
                            [silence](std::uint8_t b) { return b != silence; }));
    // The MD5 signature of the PCM is set.
    const Shell md5 = RunShell("metaflac --show-md5sum " + Quote(flac));
    EXPECT_EQ(md5.status, 0);
    EXPECT_FALSE(Has(md5.out, "00000000000000000000000000000000")) << md5.out;
}

TEST(Flac, EveryRealFileConvertsAndRestoresItsWavFile) {
    const TempDir dir;
    for (const char* name : {"v3990-l5000-stereo16", "v3990-l2000-mono24-48k",
                             "v3990-l2000-mono8-22k", "v3990-l3000-stereo16",
                             "v3990-l3000-stereo16-apetag-id3v1", "v3990-l3000-stereo16-id3v2"}) {
        SCOPED_TRACE(name);
        ExpectFlacRestoresTheWav(RealFixture(std::string(name) + ".ape"), dir, name);
    }
}

TEST(Flac, TheTagBecomesCommentsAndTheCoverAPicture) {
    const TempDir dir;
    const std::string flac = dir.file("tagged.flac");
    ASSERT_EQ(
        RunTool("apedec", {"decode", RealFixture("v3990-l5000-stereo16.ape"), "-o", flac}).status,
        0);
    const Shell tags = RunShell("metaflac --export-tags-to=- " + Quote(flac));
    ASSERT_EQ(tags.status, 0) << tags.out;
    for (const char* line :
         {"TITLE=Sinner's Prayer\n", "ARTIST=Beth Hart & Joe Bonamassa\n",
          "ALBUMARTIST=Beth Hart & Joe Bonamassa\n", "ALBUM=Don't Explain\n", "DATE=2011-09-27\n",
          "TRACKNUMBER=1\n", "TRACKTOTAL=10\n", "DISCNUMBER=1\n", "DISCTOTAL=1\n",
          "ARTISTS=Beth Hart\n", "ARTISTS=Joe Bonamassa\n", "CATALOGNUMBER=PRAR931391\n"})
        EXPECT_TRUE(Has(tags.out, line)) << line << tags.out;
    EXPECT_FALSE(Has(tags.out, "COVER ART")) << tags.out;
    const Shell list = RunShell("metaflac --list --block-type=PICTURE " + Quote(flac));
    ASSERT_EQ(list.status, 0);
    for (const char* line : {"type: 3 (Cover (front))", "MIME type: image/jpeg", "width: 500",
                             "height: 500", "depth: 24", "data length: 98008"})
        EXPECT_TRUE(Has(list.out, line)) << line;

    // The other cover file, with names in capitals and a lyricist in Chinese.
    const std::string other = dir.file("other.flac");
    ASSERT_EQ(RunTool("apedec", {"decode", RealFixture("v3990-l2000-mono24-48k.ape"), "-o", other})
                  .status,
              0);
    const Shell more = RunShell("metaflac --export-tags-to=- " + Quote(other));
    for (const char* line :
         {"ALBUMARTIST=Album Artist\n", "DATE=2025\n", "TRACKNUMBER=12\n",
          "LYRICIST=\xE6\x9E\x97\xE4\xBF\x8A\xE6\x9D\xB0\n", "COMMENT=this is comment\n"})
        EXPECT_TRUE(Has(more.out, line)) << line << more.out;
}

// A small PNG's signature and header chunk: 640 x 480, 8 bits, RGBA.
Bytes PngHeader() {
    return {0x89, 'P', 'N',  'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
            0,    2,   0x80, 0,   0,    1,    0xE0, 8,    6, 0, 0, 0,  1,   2,   3,   4};
}

TEST(Flac, WriterFilesKeepTheirChunksPicturesAndLevel) {
    const TempDir dir;
    // 8-bit mono with an odd number of blocks (a pad byte), a chunk before the audio and two
    // after it.
    fixture::WavLayout layout;
    layout.chunksBeforeData = fixture::Chunk("LIST", Bytes{'I', 'N', 'F', 'O', 'a'});
    layout.chunksAfterData = fixture::Chunk("note", Bytes{'x'});
    const Bytes after = fixture::Chunk("id3 ", Bytes(10, 7));
    layout.chunksAfterData.insert(layout.chunksAfterData.end(), after.begin(), after.end());
    const Bytes pcm = fixture::GeneratePcm(fixture::Signal::Music, 1, 8, 30001, 4);
    const Bytes wav = fixture::BuildWav(1, 8, 32000, pcm, layout);
    fixture::WriterOptions options;
    Bytes ape = fixture::WriteApe(fixture::ParseWav(wav), options);
    const Bytes png = PngHeader();
    std::string back = "back.png";
    back.push_back('\0');
    back.append(png.begin(), png.end());
    const Bytes tag = fixture::BuildApeTagItems(
        {{"Title", "Chunks", 0}, {"Track", "3/12", 0}, {"Cover Art (Back)", back, 2}});
    ape.insert(ape.end(), tag.begin(), tag.end());
    WriteFileBytes(dir.file("chunks.ape"), ape);
    ExpectFlacRestoresTheWav(dir.file("chunks.ape"), dir, "chunks");
    EXPECT_TRUE(ReadFileBytes(dir.file("chunks.back.wav")) == wav);

    const Shell list =
        RunShell("metaflac --list --block-type=PICTURE " + Quote(dir.file("chunks.flac")));
    for (const char* line : {"type: 4 (Cover (back))", "MIME type: image/png", "width: 640",
                             "height: 480", "depth: 32", "description: back.png"})
        EXPECT_TRUE(Has(list.out, line)) << line << list.out;
    const Shell tags = RunShell("metaflac --export-tags-to=- " + Quote(dir.file("chunks.flac")));
    EXPECT_TRUE(Has(tags.out, "TRACKNUMBER=3\nTRACKTOTAL=12\n")) << tags.out;

    // Level 0 is level 0: a larger file than level 8 makes of the same audio.
    const auto fast = RunTool("apedec", {"decode", dir.file("chunks.ape"), "--format", "flac",
                                         "--flac-level", "0", "-o", dir.file("fast.flac")});
    ASSERT_EQ(fast.status, 0) << fast.err;
    EXPECT_GT(ReadFileBytes(dir.file("fast.flac")).size(),
              ReadFileBytes(dir.file("chunks.flac")).size());
    EXPECT_EQ(RunShell("flac -s -t " + Quote(dir.file("fast.flac"))).status, 0);
    for (const char* level : {"9", "-1", "x"}) {
        const auto bad =
            RunTool("apedec", {"decode", dir.file("chunks.ape"), "--flac-level", level});
        EXPECT_EQ(bad.status, 2);
    }
    EXPECT_EQ(
        RunTool("apedec", {"decode", dir.file("chunks.ape"), "--format", "flac", "-o", "-"}).status,
        2);
}

TEST(Flac, TracksOfAnImageBecomeFlacFilesWithTheCueSheetsValues) {
    const TempDir dir;
    const Bytes pcm = fixture::GeneratePcm(fixture::Signal::Music, 2, 16, 3 * 44100, 8);
    const fixture::PcmAudio audio = fixture::ParseWav(fixture::BuildWav(2, 16, 44100, pcm));
    fixture::WriterOptions options;
    options.apeTag = {{"Cuesheet",
                       "PERFORMER \"Band\"\nTITLE \"Disc\"\nREM DATE 2003\nFILE \"x.wav\" WAVE\n"
                       "TRACK 01 AUDIO\nTITLE \"First\"\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
                       "TITLE \"Second\"\nPERFORMER \"Guest\"\nINDEX 01 00:01:30\n"}};
    WriteFileBytes(dir.file("disc.ape"), fixture::WriteApe(audio, options));
    const auto r = RunTool("apedec", {"decode", dir.file("disc.ape"), "--tracks", "--format",
                                      "flac", "--threads", "4", "-o", dir.file("flac")});
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes joined;
    const char* names[] = {"01 - First", "02 - Second"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string flac = dir.file("flac/" + std::string(name) + ".flac");
        EXPECT_EQ(RunShell("flac -s -t " + Quote(flac)).status, 0);
        const std::string wav = dir.file(std::string(name) + ".wav");
        ASSERT_EQ(RunShell("flac -s -f -d " + Quote(flac) + " -o " + Quote(wav)).status, 0);
        const fixture::PcmAudio track = fixture::ParseWav(ReadFileBytes(wav));
        joined.insert(joined.end(), track.data.begin(), track.data.end());
    }
    EXPECT_TRUE(joined == audio.data);
    // The tracks are shared out among the threads; each file is the one a single thread makes.
    const auto one = RunTool("apedec", {"decode", dir.file("disc.ape"), "--tracks", "--format",
                                        "flac", "--threads", "1", "-o", dir.file("one")});
    ASSERT_EQ(one.status, 0) << one.err;
    for (const char* name : names) {
        const std::string file = "/" + std::string(name) + ".flac";
        EXPECT_TRUE(ReadFileBytes(dir.file("one") + file) == ReadFileBytes(dir.file("flac") + file))
            << name;
    }
    const Shell second =
        RunShell("metaflac --export-tags-to=- " + Quote(dir.file("flac/02 - Second.flac")));
    for (const char* line :
         {"TITLE=Second\n", "ARTIST=Guest\n", "ALBUM=Disc\n", "ALBUMARTIST=Band\n", "DATE=2003\n",
          "TRACKNUMBER=2\n", "TRACKTOTAL=2\n"})
        EXPECT_TRUE(Has(second.out, line)) << line << second.out;
}

}  // namespace
