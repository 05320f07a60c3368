// apeplay --mf as a user runs it: the file's lines (format, duration, title, artist) as the
// DirectShow path shows them, the damaged frames counted from the source's events through
// the session, and the same exit codes (0 played, 1 cannot play, 2 bad usage, 3 damaged).
#include <string>
#include <vector>

#include "mf_support.h"

namespace {

class PlayerMfTest : public mftest::MfTest {};

TEST_F(PlayerMfTest, PlaysReportsAndExitsAsTheDirectShowPathDoes) {
    const std::wstring real = testsupport::RealFixture("v3990-l5000-stereo16.ape");
    const std::wstring damaged = graphtest::MakeDamagedWriterFile(
        {2, 16, 44100, 1.0, 3990, 2000}, 8192, "mf-player-damaged.ape", {1, 4});
    const std::wstring notApe =
        graphtest::WriteTempFile("mf-player-text.ape", std::vector<std::uint8_t>(500, 'a'));
    const struct {
        const char* what;
        std::wstring args;
        int code;
        std::vector<std::wstring> lines;
    } cases[] = {
        {"a real file",
         L"\"" + real + L"\" --mf",
         0,
         {L"format: PCM 16-bit stereo, 44100 Hz", L"duration: 2.123 s", L"title: Sinner's Prayer",
          L"artist: Beth Hart & Joe Bonamassa", L"played to the end"}},
        {"damaged frames",
         L"--mf \"" + damaged + L"\"",
         3,
         {L"played to the end", L"2 frames failed their check: their audio is silent or damaged"}},
        {"not an APE file", L"--mf \"" + notApe + L"\"", 1, {}},
        {"--mf with --wav", L"\"" + real + L"\" --mf --wav out.wav", 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring output;
        EXPECT_EQ(c.code, graphtest::RunPlayer(c.args, &output));
        for (const std::wstring& line : c.lines)
            EXPECT_NE(std::wstring::npos, output.find(line + L"\r\n"))
                << std::string(line.begin(), line.end());
    }
}

}  // namespace
