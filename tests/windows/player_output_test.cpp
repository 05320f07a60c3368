// apeplay's text comes out whole and nothing else: --help is its text byte for byte, and a
// title far longer than any line buffer is printed as the filter gives it (the tag's first
// 1,024 UTF-16 characters), followed by the next line. Output redirected to a file is UTF-8
// with Windows line ends. The same tests run in both widths' builds, each with its own player.
#include <windows.h>

#include <string>
#include <vector>

#include "graph_support.h"
#include "platform/com/wide_text.h"
#include "test_support.h"
#include "tools/player/help_text.h"

namespace {

// Every "\n" as "\r\n", as the player writes lines to a file.
std::string WindowsLines(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string RunAndRead(const std::wstring& args, int* code) {
    static int run = 0;
    const std::wstring out =
        graphtest::TempFolder() + L"\\player-text-" + std::to_wstring(++run) + L".txt";
    *code = testsupport::RunProgram(
        L"\"" + testsupport::WindowsPath(APE_PLAYER_PATH) + L"\" " + args, out, 120000);
    const std::vector<std::uint8_t> bytes = graphtest::ReadBytes(out);
    DeleteFileW(out.c_str());
    return std::string(bytes.begin(), bytes.end());
}

TEST(PlayerOutput, HelpIsItsTextByteForByte) {
    for (const wchar_t* option : {L"--help", L"-h"}) {
        int code = -1;
        const std::string got = RunAndRead(option, &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(got, WindowsLines(Utf8FromWide(player::kHelp)));
    }
}

TEST(PlayerOutput, AFourThousandCharacterTitleComesOutAsTheFilterGivesIt) {
    // Latin, accented and Chinese characters, 4,000 UTF-16 units: the filter hands out the
    // first 1,024 of them.
    std::wstring title;
    for (int i = 0; title.size() < 4000; ++i)
        title += (i % 3 == 0) ? L'a' : (i % 3 == 1) ? L'\u00e9' : L'\u6797';
    fixture::WriterOptions options;
    options.apeTag = {{"Title", Utf8FromWide(title.c_str())}, {"Artist", "after the title"}};
    const std::wstring file =
        graphtest::MakeWriterFile({2, 16, 44100, 0.5, 3990, 2000}, "long-title.ape", options);
    ASSERT_FALSE(file.empty());
    const std::wstring wav = graphtest::TempFolder() + L"\\long-title.wav";
    int code = -1;
    const std::string got = RunAndRead(L"\"" + file + L"\" --wav \"" + wav + L"\"", &code);
    DeleteFileW(wav.c_str());
    EXPECT_EQ(code, 0);
    const std::string lines = "title: " + Utf8FromWide(title.substr(0, 1024).c_str()) + "\r\n" +
                              "artist: after the title\r\n";
    EXPECT_NE(got.find(lines), std::string::npos) << got.size();
    EXPECT_EQ(got.find('\0'), std::string::npos);
}

}  // namespace
