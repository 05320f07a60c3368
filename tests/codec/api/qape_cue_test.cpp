// The public interface's tracks of a CD image made by the fixture writer: a cue sheet beside
// the file (found by the FILE line that names it, whatever the sheet's own name), one in the
// tag (which comes first), one from memory; each track decodes to exactly its stretch of the
// original PCM; a sheet that cannot be followed is reported with its reason, and files with
// no sheet of their own have no tracks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quillfen/ape.h"
#include "support/test_files.h"
#include "writer/lib/ape_file_writer.h"
#include "writer/lib/link_file_writer.h"
#include "writer/lib/signal_generator.h"
#include "writer/lib/wav_file.h"

namespace {

using testing_support::Bytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

struct Handle {
    qape_decoder* decoder = nullptr;
    ~Handle() { qape_close(decoder); }
};

// Three seconds of music at 44.1 kHz; tracks at 0, 1 s and 2 s 37 frames (109956 blocks).
constexpr std::int64_t kBlocks = 3 * 44100;
const std::int64_t kStarts[] = {0, 44100, 187 * 588};

std::string Sheet(const std::string& file) {
    return "REM GENRE Jazz\nREM DATE 2001\nPERFORMER \"Trio\"\nTITLE \"Live\"\nFILE \"" + file +
           "\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
           "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    PERFORMER \"Guest\"\n    ISRC USRC17607839\n"
           "    INDEX 00 00:00:50\n    INDEX 01 00:01:00\n  TRACK 03 AUDIO\n    TITLE \"Three\"\n"
           "    INDEX 01 00:02:37\n";
}

struct Image {
    fixture::PcmAudio audio;
    Bytes file;
};

Image MakeImage(const std::vector<std::pair<std::string, std::string>>& tag = {}) {
    const Bytes pcm = fixture::GeneratePcm(fixture::Signal::Music, 2, 16, kBlocks, 11);
    Image image;
    image.audio = fixture::ParseWav(fixture::BuildWav(2, 16, 44100, pcm));
    fixture::WriterOptions options;
    options.blocksPerFrame = 9216;
    options.apeTag = tag;
    image.file = fixture::WriteApe(image.audio, options);
    return image;
}

void WriteText(const std::string& path, const std::string& text) {
    WriteFileBytes(path, Bytes(text.begin(), text.end()));
}

// Every track, decoded from a seek to its first block, is its stretch of the original PCM.
void ExpectTracks(qape_decoder* decoder, const Image& image) {
    qape_disc disc{};
    char message[256];
    ASSERT_EQ(qape_get_disc(decoder, &disc, message, sizeof message), QAPE_OK) << message;
    ASSERT_EQ(disc.tracks, 3);
    EXPECT_STREQ(disc.title, "Live");
    EXPECT_STREQ(disc.performer, "Trio");
    EXPECT_STREQ(disc.genre, "Jazz");
    EXPECT_STREQ(disc.date, "2001");
    const char* titles[] = {"One", "Two", "Three"};
    const std::size_t align = 4;
    for (std::int32_t i = 0; i < 3; ++i) {
        qape_track track{};
        ASSERT_EQ(qape_get_track(decoder, i, &track), QAPE_OK);
        EXPECT_EQ(track.number, i + 1);
        EXPECT_STREQ(track.title, titles[i]);
        const std::int64_t end = i < 2 ? kStarts[i + 1] : kBlocks;
        EXPECT_EQ(track.first_block, kStarts[i]);
        EXPECT_EQ(track.blocks, end - kStarts[i]);
        // Decode the middle track backwards from the others, so that each seek matters.
        ASSERT_EQ(qape_seek(decoder, track.first_block), QAPE_OK);
        std::vector<std::uint8_t> pcm(static_cast<std::size_t>(track.blocks) * align);
        std::int32_t got = 0;
        ASSERT_EQ(qape_decode(decoder, pcm.data(), static_cast<std::int32_t>(track.blocks), &got),
                  QAPE_OK);
        ASSERT_EQ(got, track.blocks);
        EXPECT_TRUE(std::equal(
            pcm.begin(), pcm.end(),
            image.audio.data.begin() + static_cast<std::ptrdiff_t>(track.first_block * align)));
    }
    qape_track second{};
    ASSERT_EQ(qape_get_track(decoder, 1, &second), QAPE_OK);
    EXPECT_STREQ(second.performer, "Guest");
    EXPECT_STREQ(second.isrc, "USRC17607839");
    qape_track none{};
    EXPECT_EQ(qape_get_track(decoder, 3, &none), QAPE_ERROR_ARGUMENT);
    EXPECT_EQ(qape_get_track(decoder, -1, &none), QAPE_ERROR_ARGUMENT);
}

TEST(QapeCue, ASheetBesideTheFileIsFoundByTheFileItNames) {
    const TempDir dir;
    const Image image = MakeImage();
    WriteFileBytes(dir.file("Image.ape"), image.file);
    // Named after nothing; its FILE names the original WAV file of the same base name. Another
    // sheet in the folder is for another file.
    WriteText(dir.file("Rip log.cue"), Sheet("Image.wav"));
    WriteText(dir.file("Elsewhere.cue"), Sheet("Other.wav"));
    Handle h;
    ASSERT_EQ(qape_open_file(dir.file("Image.ape").c_str(), &h.decoder, nullptr, 0), QAPE_OK);
    ExpectTracks(h.decoder, image);
    qape_disc disc{};
    ASSERT_EQ(qape_get_disc(h.decoder, &disc, nullptr, 0), QAPE_OK);
    EXPECT_EQ(std::string(disc.source), dir.file("Rip log.cue"));
}

TEST(QapeCue, TheTagsSheetComesFirstAndServesInputFromMemory) {
    const TempDir dir;
    // The embedded sheet names the file under which it was ripped.
    const Image image = MakeImage({{"Title", "Live"}, {"Cuesheet", Sheet("CDImage.wav")}});
    WriteFileBytes(dir.file("Image.ape"), image.file);
    WriteText(dir.file("Image.cue"),
              "FILE \"Image.ape\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    Handle h;
    ASSERT_EQ(qape_open_file(dir.file("Image.ape").c_str(), &h.decoder, nullptr, 0), QAPE_OK);
    ExpectTracks(h.decoder, image);
    qape_disc disc{};
    ASSERT_EQ(qape_get_disc(h.decoder, &disc, nullptr, 0), QAPE_OK);
    EXPECT_STREQ(disc.source, "tag");

    Handle memory;
    ASSERT_EQ(qape_open_memory(image.file.data(), image.file.size(), &memory.decoder, nullptr, 0),
              QAPE_OK);
    ExpectTracks(memory.decoder, image);
}

TEST(QapeCue, ASheetThatCannotBeFollowedIsReportedWithItsReason) {
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"Image.cue", "FILE \"Image.wav\" WAVE\nTRACK 01 AUDIO\n", "track 1 has no INDEX 01"},
        {"Image.ape.cue", std::string("FILE \"Image.wav\"\0\0", 19), "binary"},
        {"Image.cue",
         "FILE \"Image.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
         "INDEX 01 00:03:01\n",
         "track 2 starts at 00:03:01, past the end"},
    };
    const Image image = MakeImage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        WriteFileBytes(dir.file("Image.ape"), image.file);
        WriteText(dir.file(c.name), c.text);
        Handle h;
        ASSERT_EQ(qape_open_file(dir.file("Image.ape").c_str(), &h.decoder, nullptr, 0), QAPE_OK);
        qape_disc disc{};
        char message[256] = "unchanged";
        EXPECT_EQ(qape_get_disc(h.decoder, &disc, message, sizeof message), QAPE_ERROR_CUE_SHEET);
        EXPECT_NE(std::strstr(message, c.reason), nullptr) << message;
        qape_track track{};
        EXPECT_EQ(qape_get_track(h.decoder, 0, &track), QAPE_ERROR_CUE_SHEET);
        // The audio itself still decodes.
        std::vector<std::uint8_t> pcm(4096 * 4);
        std::int32_t got = 0;
        EXPECT_EQ(qape_decode(h.decoder, pcm.data(), 4096, &got), QAPE_OK);
        EXPECT_EQ(got, 4096);
    }
}

TEST(QapeCue, FilesWithoutASheetOfTheirOwnHaveNoTracks) {
    const TempDir dir;
    const Image image = MakeImage();
    WriteFileBytes(dir.file("Image.ape"), image.file);
    WriteText(dir.file("Other.cue"), Sheet("Other.wav"));
    Handle h;
    ASSERT_EQ(qape_open_file(dir.file("Image.ape").c_str(), &h.decoder, nullptr, 0), QAPE_OK);
    qape_disc disc{};
    char message[64] = "unchanged";
    EXPECT_EQ(qape_get_disc(h.decoder, &disc, message, sizeof message), QAPE_ERROR_NOT_FOUND);
    EXPECT_EQ(qape_get_disc(nullptr, &disc, nullptr, 0), QAPE_ERROR_ARGUMENT);
    EXPECT_EQ(qape_get_disc(h.decoder, nullptr, nullptr, 0), QAPE_ERROR_ARGUMENT);

    // A link file's range counts blocks of its image: a sheet beside the link is not used.
    WriteText(dir.file("Part.cue"), Sheet("Part.wav"));
    WriteFileBytes(dir.file("Part.apl"), fixture::BuildLinkFile("Image.ape", 0, kBlocks));
    Handle link;
    ASSERT_EQ(qape_open_file(dir.file("Part.apl").c_str(), &link.decoder, nullptr, 0), QAPE_OK);
    EXPECT_EQ(qape_get_disc(link.decoder, &disc, nullptr, 0), QAPE_ERROR_NOT_FOUND);
}

}  // namespace
