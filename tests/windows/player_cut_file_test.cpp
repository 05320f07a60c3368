// apeplay on files cut short: where the module's filters can only fail with a code, the player
// says what the library finds, in apedec's words; a file that plays but ends early is told as
// such before it plays.
#include <windows.h>

#include <string>
#include <vector>

#include "graph_support.h"
#include "test_support.h"

namespace {

// Carriage returns are dropped, so a line the player ended with "\r\n" can be matched by expected
// text that ends in a plain "\n".
std::string TextOf(const std::wstring& path) {
    const std::vector<std::uint8_t> bytes = graphtest::ReadBytes(path);
    std::string text;
    for (std::uint8_t b : bytes)
        if (b != '\r')
            text += static_cast<char>(b);
    return text;
}

// Keeps one byte of each character, which is right only for ASCII text; a temp path with other
// letters would not match what the player prints.
std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += static_cast<char>(c);
    return out;
}

TEST(PlayerCutFiles, TheLibrarysWordsReachThePlayer) {
    const std::vector<std::uint8_t> whole =
        graphtest::ReadBytes(testsupport::RealFixture("v3990-l3000-stereo16.ape"));
    // The expected messages are worked out from this size: 85212 - 200 = 85012 and 85212 - 85000 =
    // 212. Another fixture needs new numbers.
    ASSERT_EQ(whole.size(), 85212u);
    // Exit code 1 goes with cuts that leave no whole frame to play, 3 with a file that plays but
    // lacks its last frame.
    const struct {
        std::size_t cut;
        int code;
        const char* words;
    } cases[] = {
        {10, 1, "the file ends after 10 bytes, too short to hold an APE header"},
        {200, 1, "the file ends 85012 bytes early: frames 0 to 2 are missing"},
        {85000, 3, "the file ends 212 bytes early: frame 2 is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cut);
        const std::wstring path = graphtest::WriteTempFile(
            "cut-" + std::to_string(c.cut) + ".ape",
            std::vector<std::uint8_t>(whole.begin(), whole.begin() + c.cut));
        ASSERT_FALSE(path.empty());
        const std::wstring wav = graphtest::TempFolder() + L"\\cut.wav";
        // The error stream gets a file of its own, since the message is looked for there and not
        // in the standard output.
        const std::wstring err =
            graphtest::TempFolder() + L"\\cut-err-" + std::to_wstring(c.cut) + L".txt";
        const int code = testsupport::RunProgram(L"\"" + testsupport::WindowsPath(APE_PLAYER_PATH) +
                                                     L"\" \"" + path + L"\" --wav \"" + wav + L"\"",
                                                 L"", 120000, err);
        EXPECT_EQ(code, c.code);
        const std::string said = TextOf(err);
        // The path, the words and the line end are searched as one piece, so extra words after the
        // message fail the test, while other lines around it do not.
        EXPECT_NE(said.find("apeplay: " + Narrow(path) + ": " + c.words + "\n"), std::string::npos)
            << said;
        DeleteFileW(err.c_str());
        DeleteFileW(wav.c_str());
    }
}

}  // namespace
