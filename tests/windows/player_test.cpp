// apeplay as a user runs it, in the same Wine prefix (where the module is registered): its
// exit codes for usage errors, missing files and damaged frames, the title and artist it
// shows, the count of damaged frames, and --wav capturing exactly the decoder's PCM behind a
// WAV header of the file's format.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "graph_support.h"

namespace {

std::wstring PlayerPath() {
    return testsupport::WindowsPath(APE_PLAYER_PATH);
}

// Whether the player's output holds `line` as one of its lines.
bool HasLine(const std::wstring& output, const std::wstring& line) {
    // The line end is part of the search, so a longer line that merely begins with `line` does not
    // count. The test of the 1,024 letter cap relies on this.
    return output.find(line + L"\r\n") != std::wstring::npos;
}

// Reads `n` bytes from `at` as a little-endian number, taking the highest byte first: 44 AC 00 00
// gives 0xAC44, which is 44100. `n` may be at most 4, and nothing checks the range, so callers
// assert the size of the buffer before they call.
std::uint32_t LE(const std::vector<std::uint8_t>& b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; i--) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

// Adds nothing to ModuleTest but a suite name; the setup and teardown are the base class's.
class PlayerTest : public testsupport::ModuleTest {};

TEST_F(PlayerTest, ExitCodesForUsageAndMissingFiles) {
    ASSERT_FALSE(PlayerPath().empty());
    // This path is only named, never written, so the player is asked for a file that this test did
    // not make.
    const std::wstring missing = graphtest::TempFolder() + L"\\missing.ape";
    const std::wstring unknown = graphtest::WriteTempFile("noise.xyz", {1, 2, 3, 4});
    struct Case {
        std::wstring args;
        int expected;
    };
    // Code 2 is for a command line that cannot be used: no file, an unknown option, two files, or
    // --wav without its file name. Code 1 is for a well-formed command whose file is missing or is
    // not playable.
    const Case cases[] = {
        {L"", 2},
        {L"--bogus x.ape", 2},
        {L"a.ape b.ape", 2},
        {L"x.ape --wav", 2},
        {L"--help", 0},
        {L"\"" + missing + L"\"", 1},
        {L"\"" + unknown + L"\"", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.args.begin(), c.args.end()));
        EXPECT_EQ(c.expected, graphtest::RunPlayer(c.args));
    }
}

TEST_F(PlayerTest, WavCaptureHoldsTheDecodersPcmAndTheTitleIsShown) {
    fixture::WriterOptions options;
    // The tag is given as UTF-8 bytes: C3 A9 is U+00E9, E6 9E 97 is U+6797 and C3 89 is U+00C9.
    // The checks below look for those characters in the decoded output, so they cover the whole
    // way from tag to text.
    options.apeTag = {{"Title", "Caf\xC3\xA9 \xE6\x9E\x97"}, {"Artist", "\xC3\x89milie"}};
    const std::wstring file =
        graphtest::MakeWriterFile({2, 16, 44100, 1.0, 3990, 2000}, "player-tagged.ape", options);
    ASSERT_FALSE(file.empty());
    graphtest::Reference ref = graphtest::DecodeReference(file);
    // The reference has to be complete and undamaged, or the comparison at the end would prove
    // nothing about the player.
    ASSERT_TRUE(ref.ok && ref.intact);
    const std::wstring out = graphtest::TempFolder() + L"\\captured.wav";
    std::wstring output;
    ASSERT_EQ(0, graphtest::RunPlayer(L"\"" + file + L"\" --wav \"" + out + L"\"", &output));
    EXPECT_TRUE(HasLine(output, L"title: Caf\u00E9 \u6797"))
        << std::string(output.begin(), output.end());
    EXPECT_TRUE(HasLine(output, L"artist: \u00C9milie"));
    EXPECT_EQ(std::wstring::npos, output.find(L"failed")) << "no frame failed";
    std::vector<std::uint8_t> wav = graphtest::ReadBytes(out);
    DeleteFileW(out.c_str());
    // Asserted, not just expected: the header reads and the comparison below index into `wav`
    // without checks of their own. The 44 bytes are 12 of RIFF header, 24 of format chunk and 8 of
    // data chunk header.
    ASSERT_EQ(44 + ref.pcm.size(), wav.size());
    EXPECT_EQ(0, std::memcmp(wav.data(), "RIFF", 4));
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36, plus the samples.
    EXPECT_EQ(36 + ref.pcm.size(), LE(wav, 4, 4));
    EXPECT_EQ(0, std::memcmp(wav.data() + 8, "WAVEfmt ", 8));
    EXPECT_EQ(1u, LE(wav, 20, 2));
    EXPECT_EQ(2u, LE(wav, 22, 2));
    EXPECT_EQ(44100u, LE(wav, 24, 4));
    // Bytes per second: 44100 blocks of 2 channels with 2 bytes each make 176400.
    EXPECT_EQ(176400u, LE(wav, 28, 4));
    EXPECT_EQ(16u, LE(wav, 34, 2));
    EXPECT_EQ(ref.pcm.size(), LE(wav, 40, 4));
    EXPECT_TRUE(std::equal(ref.pcm.begin(), ref.pcm.end(), wav.begin() + 44));
}

TEST_F(PlayerTest, RealFilesPlayWithTheirTitleAndArtist) {
    struct Case {
        const char* file;
        std::wstring title, artist;
    };
    const Case cases[] = {
        {"v3990-l5000-stereo16.ape", L"Sinner's Prayer", L"Beth Hart & Joe Bonamassa"},
        // The APE tag before the ID3v1 tag: 2048 letters each, up to the cap of 1024.
        {"v3990-l3000-stereo16-apetag-id3v1.ape", std::wstring(1024, L'x'),
         std::wstring(1024, L'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::wstring file = testsupport::RealFixture(c.file);
        graphtest::Reference ref = graphtest::DecodeReference(file);
        ASSERT_TRUE(ref.ok && ref.intact);
        const std::wstring out = graphtest::TempFolder() + L"\\real.wav";
        std::wstring output;
        EXPECT_EQ(0, graphtest::RunPlayer(L"\"" + file + L"\" --wav \"" + out + L"\"", &output));
        // With the prefix in front and the line end behind, a title of 1,025 letters would fail
        // here just as one of 1,023 would.
        EXPECT_TRUE(HasLine(output, L"title: " + c.title));
        EXPECT_TRUE(HasLine(output, L"artist: " + c.artist));
        EXPECT_EQ(std::wstring::npos, output.find(L"failed")) << "no frame failed";
        std::vector<std::uint8_t> wav = graphtest::ReadBytes(out);
        DeleteFileW(out.c_str());
        // A size mismatch must stop the test here, because the comparison reads as many bytes from
        // `wav` as the reference holds.
        ASSERT_EQ(44 + ref.pcm.size(), wav.size());
        EXPECT_TRUE(std::equal(ref.pcm.begin(), ref.pcm.end(), wav.begin() + 44));
    }
}

TEST_F(PlayerTest, DamagedFramesAreCountedAndExitWithThree) {
    struct Case {
        std::vector<int> damaged;
        int code;
        std::wstring line;  // empty: no line about failed frames
    };
    // One and several damaged frames are separate cases because the player words them differently,
    // "its audio" against "their audio".
    const Case cases[] = {
        {{}, 0, L""},
        {{2}, 3, L"1 frame failed its check: its audio is silent or damaged"},
        {{0, 3, 5}, 3, L"3 frames failed their check: their audio is silent or damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damaged.size());
        const std::wstring file = graphtest::MakeDamagedWriterFile(
            {2, 16, 44100, 1.0, 3990, 2000}, 8192, "player-damaged.ape", c.damaged);
        ASSERT_FALSE(file.empty());
        const std::wstring out = graphtest::TempFolder() + L"\\damaged.wav";
        std::wstring output;
        // Only expected, so that a wrong exit code does not hide whether the file size and the
        // message are right too.
        EXPECT_EQ(c.code,
                  graphtest::RunPlayer(L"\"" + file + L"\" --wav \"" + out + L"\"", &output));
        // The whole file is still written: 44,100 blocks of 4 bytes.
        EXPECT_EQ(44u + 44100u * 4u, graphtest::ReadBytes(out).size());
        DeleteFileW(out.c_str());
        // Both messages contain "failed", so its absence anywhere in the output shows that no
        // damage was reported.
        if (c.line.empty())
            EXPECT_EQ(std::wstring::npos, output.find(L"failed"));
        else
            EXPECT_TRUE(HasLine(output, c.line)) << std::string(output.begin(), output.end());
    }
}

TEST_F(PlayerTest, LinkFilePlaysThroughTheSourceRegisteredForItsExtension) {
    // The image holds 22050 * 2.0 = 44100 blocks, so the linked range from 1000 to 30000 lies well
    // inside it and leaves audio out at both ends.
    const std::wstring link = graphtest::MakeLinkedImage(
        {1, 16, 22050, 2.0, 3990, 2000}, "player-image.ape", "player-range.apl", 1000, 30000);
    ASSERT_FALSE(link.empty());
    graphtest::Reference ref = graphtest::DecodeReference(link);
    ASSERT_TRUE(ref.ok && ref.intact);
    // 30000 - 1000 = 29000 blocks of one 16-bit channel, 58,000 bytes. Without this check a
    // reference that covered the whole image would agree with a player that ignored the range.
    ASSERT_EQ(std::size_t{29000} * 2, ref.pcm.size());
    const std::wstring out = graphtest::TempFolder() + L"\\link.wav";
    ASSERT_EQ(0, graphtest::RunPlayer(L"\"" + link + L"\" --wav \"" + out + L"\""));
    std::vector<std::uint8_t> wav = graphtest::ReadBytes(out);
    DeleteFileW(out.c_str());
    ASSERT_EQ(44 + ref.pcm.size(), wav.size());
    EXPECT_TRUE(std::equal(ref.pcm.begin(), ref.pcm.end(), wav.begin() + 44));
}

}  // namespace
