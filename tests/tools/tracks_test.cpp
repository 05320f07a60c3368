// apedec's tracks of a CD image as a user runs them: an image made by the fixture writer with a
// cue sheet beside it or in its tag; decode --tracks writes one WAV file per track, named
// "NN - Title" made safe, whose PCM joined is the image's; --track N writes one; info lists
// them; a file without a sheet, a missing track and existing files are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/test_files.h"
#include "writer/lib/ape_file_writer.h"
#include "writer/lib/signal_generator.h"
#include "writer/lib/wav_file.h"

namespace {

using testing_support::Bytes;
using testing_support::ReadFileBytes;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Titles that no file system takes as they are, and the names they must become.
struct Title {
    const char* cue;  // as the cue sheet line writes it
    std::string file;
};

std::vector<Title> Titles() {
    std::string longTitle;
    for (int i = 0; i < 300; ++i) longTitle += "\xC3\xA9";  // é, two bytes each
    // 255 bytes at most: "06 - " and ".wav" leave 246 bytes, 123 letters.
    std::string longName = "06 - ";
    for (int i = 0; i < 123; ++i) longName += "\xC3\xA9";
    static const std::string longCue = "TITLE \"" + longTitle + "\"";
    return {
        {"TITLE \"One\"", "01 - One.wav"},
        {"TITLE \"Two: Mixed? <Live>\"", "02 - Two_ Mixed_ _Live_.wav"},
        {"TITLE \"Three... \"", "03 - Three.wav"},
        {"REM no title", "04.wav"},
        {"TITLE \"a/b\\c|d*e\"", "05 - a_b_c_d_e.wav"},
        {longCue.c_str(), longName + ".wav"},
        {"TITLE \"CON\"", "07 - CON.wav"},
    };
}

// The tracks start at these CD frames: 0, 1 s, 1 s 1 frame, 2.5 s, ...
const std::int64_t kFrames[] = {0, 75, 76, 187, 200, 262, 300};

std::string Position(std::int64_t frames) {
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(frames / 4500),
                  static_cast<long long>(frames / 75 % 60), static_cast<long long>(frames % 75));
    return text;
}

std::string Sheet(const std::string& file) {
    std::string text =
        "PERFORMER \"Band\"\nTITLE \"Disc\"\nREM DATE 1999\nFILE \"" + file + "\" WAVE\n";
    const std::vector<Title> titles = Titles();
    for (std::size_t i = 0; i < titles.size(); ++i) {
        char number[24];
        std::snprintf(number, sizeof number, "%02zu", i + 1);
        text += std::string("TRACK ") + number + " AUDIO\n" + titles[i].cue + "\n";
        if (i == 3)
            text += "INDEX 00 " + Position(kFrames[i] - 5) + "\n";
        text += "INDEX 01 " + Position(kFrames[i]) + "\n";
    }
    return text;
}

struct Image {
    fixture::PcmAudio audio;
    Bytes file;
};

Image MakeImage(int channels, int bits, std::int32_t rate, std::int64_t blocks,
                const std::vector<std::pair<std::string, std::string>>& tag = {}) {
    Image image;
    const Bytes pcm = fixture::GeneratePcm(fixture::Signal::Music, channels, bits, blocks, 21);
    image.audio = fixture::ParseWav(fixture::BuildWav(channels, bits, rate, pcm));
    fixture::WriterOptions options;
    options.blocksPerFrame = 4096;
    options.apeTag = tag;
    image.file = fixture::WriteApe(image.audio, options);
    return image;
}

void WriteText(const std::string& path, const std::string& text) {
    WriteFileBytes(path, Bytes(text.begin(), text.end()));
}

// The track files in `folder` hold, one after the other, exactly the image's PCM, each as a WAV
// file of the image's format with the canonical header and its pad byte.
void ExpectTracksJoinToTheImage(const std::string& folder, const Image& image, std::int32_t rate) {
    const std::vector<Title> titles = Titles();
    Bytes joined;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        SCOPED_TRACE(titles[i].file);
        const std::string path = folder + "/" + titles[i].file;
        ASSERT_TRUE(testing_support::FileExists(path));
        const Bytes wav = ReadFileBytes(path);
        const fixture::PcmAudio track = fixture::ParseWav(wav);
        EXPECT_EQ(track.header.size(), 44u);
        EXPECT_EQ(track.channels, image.audio.channels);
        EXPECT_EQ(track.bits, image.audio.bits);
        EXPECT_EQ(track.sampleRate, rate);
        const std::int64_t first = kFrames[i] * rate / 75;
        const std::int64_t end =
            i + 1 < titles.size() ? kFrames[i + 1] * rate / 75 : image.audio.blocks();
        EXPECT_EQ(track.blocks(), i == 0 ? end : end - first);
        EXPECT_EQ(track.trailing.size(), track.data.size() % 2);
        joined.insert(joined.end(), track.data.begin(), track.data.end());
    }
    EXPECT_TRUE(joined == image.audio.data);
}

TEST(Tracks, EveryTrackFromASheetBesideTheImageJoinsToTheImage) {
    const TempDir dir;
    const Image image = MakeImage(2, 16, 44100, 4 * 44100 + 77);
    WriteFileBytes(dir.file("Image.ape"), image.file);
    WriteText(dir.file("Image.cue"), Sheet("Image.wav"));
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(threads);
        const std::string folder = dir.file(std::string("out") + threads);
        const auto r = RunTool("apedec", {"decode", dir.file("Image.ape"), "--tracks", "-o", folder,
                                          "--threads", threads});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("decoded, 7 tracks"), std::string::npos) << r.err;
        ExpectTracksJoinToTheImage(folder, image, 44100);
    }
    // Without -o the tracks go beside the image.
    const auto r = RunTool("apedec", {"decode", dir.file("Image.ape"), "--tracks"});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectTracksJoinToTheImage(dir.path(), image, 44100);
}

TEST(Tracks, ASheetInTheTagServesOtherRatesAndOddBlockSizes) {
    const TempDir dir;
    // 8-bit mono at 48 kHz: 640 blocks a CD frame, track files of odd sizes with a pad byte.
    const Image image = MakeImage(1, 8, 48000, 4 * 48000 + 33, {{"Cuesheet", Sheet("rip.wav")}});
    WriteFileBytes(dir.file("Disc.ape"), image.file);
    const auto r =
        RunTool("apedec", {"decode", dir.file("Disc.ape"), "--tracks", "-o", dir.file("tracks")});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectTracksJoinToTheImage(dir.file("tracks"), image, 48000);
}

TEST(Tracks, OneTrackIsItsStretchOfTheImage) {
    const TempDir dir;
    const Image image = MakeImage(2, 24, 44100, 4 * 44100 + 100);
    WriteFileBytes(dir.file("Image.ape"), image.file);
    WriteText(dir.file("Image.cue"), Sheet("Image.ape"));
    const auto r =
        RunTool("apedec", {"decode", dir.file("Image.ape"), "--track", "4", "-o", dir.file("one")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("one/01 - One.wav")));
    const fixture::PcmAudio track = fixture::ParseWav(ReadFileBytes(dir.file("one/04.wav")));
    const std::size_t first = 187 * 588 * 6, end = 200 * 588 * 6;
    ASSERT_EQ(track.data.size(), end - first);
    EXPECT_TRUE(std::equal(track.data.begin(), track.data.end(),
                           image.audio.data.begin() + static_cast<std::ptrdiff_t>(first)));
}

TEST(Tracks, InfoListsTheDiscAndItsTracks) {
    const TempDir dir;
    const Image image = MakeImage(2, 16, 44100, 4 * 44100 + 100);
    WriteFileBytes(dir.file("Image.ape"), image.file);
    WriteText(dir.file("Image.cue"), Sheet("Image.wav"));
    const auto r = RunTool("apedec", {"info", dir.file("Image.ape")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("cueSheet: " + dir.file("Image.cue") + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("disc title: Disc\ndisc performer: Band\ndisc date: 1999\ntracks: 7\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("track 01: firstBlock 0, blocks 44100, title One\n"), std::string::npos);
    EXPECT_NE(r.out.find("track 03: firstBlock 44688, blocks 65268, title Three... \n"),
              std::string::npos)
        << r.out;

    // A sheet that cannot be followed is named with its reason.
    WriteText(dir.file("Image.cue"), "FILE \"Image.wav\" WAVE\nTRACK 01 AUDIO\n");
    const auto broken = RunTool("apedec", {"info", dir.file("Image.ape")});
    EXPECT_EQ(broken.status, 0);
    EXPECT_NE(broken.out.find("cueSheet: cannot be followed: "), std::string::npos) << broken.out;
    EXPECT_NE(broken.out.find("track 1 has no INDEX 01"), std::string::npos) << broken.out;
}

TEST(Tracks, RefusalsNameTheirCause) {
    const TempDir dir;
    const Image image = MakeImage(2, 16, 44100, 4 * 44100 + 100);
    WriteFileBytes(dir.file("Plain.ape"), image.file);
    WriteFileBytes(dir.file("Image.ape"), image.file);
    WriteText(dir.file("Image.cue"), Sheet("Image.wav"));
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* words;
    };
    const Case cases[] = {
        {{"decode", dir.file("Plain.ape"), "--tracks"}, 1, "no cue sheet"},
        {{"decode", dir.file("Image.ape"), "--track", "9", "-o", dir.file("x")}, 1, "no track 9"},
        {{"decode", dir.file("Image.ape"), "--track", "0"}, 2, "from 1 to 99"},
        {{"decode", dir.file("Image.ape"), "--track", "100"}, 2, "from 1 to 99"},
        {{"decode", dir.file("Image.ape"), "--tracks", "-o", "-"}, 2, "not to standard output"},
    };
    for (const Case& c : cases) {
        const auto r = RunTool("apedec", c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments[2];
        EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
    }
    // An existing track file stays unless -f is given.
    WriteText(dir.file("02 - Two_ Mixed_ _Live_.wav"), "mine");
    const auto kept = RunTool("apedec", {"decode", dir.file("Image.ape"), "--tracks"});
    EXPECT_EQ(kept.status, 1);
    EXPECT_NE(kept.err.find("already exists"), std::string::npos) << kept.err;
    EXPECT_EQ(ReadFileBytes(dir.file("02 - Two_ Mixed_ _Live_.wav")), Bytes({'m', 'i', 'n', 'e'}));
    EXPECT_FALSE(testing_support::FileExists(dir.file("01 - One.wav")));
    const auto forced = RunTool("apedec", {"decode", dir.file("Image.ape"), "--tracks", "-f"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    ExpectTracksJoinToTheImage(dir.path(), image, 44100);
}

}  // namespace
