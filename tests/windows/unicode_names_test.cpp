// apedec.exe and apeplay.exe with file names of every script: Chinese, Cyrillic, accented Latin
// and a character beyond the 16-bit range (a surrogate pair in UTF-16). Each tool gets the
// names on its wide command line, opens the files by them, and prints names and tag texts as
// the characters they are (UTF-8, as output redirected to a file gets them).
#include <windows.h>

#include <string>
#include <vector>

#include "graph_support.h"
#include "platform/com/wide_text.h"
#include "test_support.h"

namespace {

bool WriteWide(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD done = 0;
    const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
                    done == bytes.size();
    CloseHandle(h);
    return ok;
}

// The bytes a program wrote to the file at `path`, without the carriage returns of its line
// ends.
std::string TextOf(const std::wstring& path) {
    const std::vector<std::uint8_t> bytes = graphtest::ReadBytes(path);
    std::string text;
    for (std::uint8_t b : bytes)
        if (b != '\r')
            text += static_cast<char>(b);
    return text;
}

struct ToolRun {
    int code;
    std::string out, err;
};

ToolRun RunTool(const std::wstring& program, const std::wstring& args) {
    const std::wstring out = graphtest::TempFolder() + L"\\unicode-out.txt";
    const std::wstring err = graphtest::TempFolder() + L"\\unicode-err.txt";
    ToolRun r;
    r.code = testsupport::RunProgram(L"\"" + program + L"\" " + args, out, 120000, err);
    r.out = TextOf(out);
    r.err = TextOf(err);
    DeleteFileW(out.c_str());
    DeleteFileW(err.c_str());
    return r;
}

const std::wstring kNames[] = {
    L"\u6797\u4fca\u6770.ape",                                            // Chinese
    L"\u0427\u0430\u0439\u043a\u043e\u0432\u0441\u043a\u0438\u0439.ape",  // Cyrillic
    L"caf\u00e9 \u00e0 l'\u00e9t\u00e9.ape",                              // accented Latin
    L"\U0001D11E clef.ape",  // beyond the 16-bit range: a surrogate pair
};

// A title in three scripts and one character beyond the 16-bit range.
const std::wstring kTitle = L"\u6797 \u0416 \u00e9 \U0001D11E";

fixture::Bytes TaggedFile() {
    fixture::WriterOptions options;
    options.apeTag = {{"Title", Utf8FromWide(kTitle.c_str())}};
    return graphtest::WriterBytes({2, 16, 44100, 0.5, 3990, 2000}, options);
}

TEST(UnicodeNames, ApedecVerifiesDescribesAndDecodesFilesOfEveryScript) {
    const fixture::Bytes bytes = TaggedFile();
    ASSERT_FALSE(bytes.empty());
    const std::wstring apedec = testsupport::WindowsPath(APE_APEDEC_PATH);
    std::wstring all;
    std::string expected;
    for (const std::wstring& name : kNames) {
        SCOPED_TRACE(Utf8FromWide(name.c_str()));
        const std::wstring path = graphtest::TempFolder() + L"\\" + name;
        ASSERT_TRUE(WriteWide(path, bytes));
        all += L" \"" + path + L"\"";

        ToolRun r = RunTool(apedec, L"verify \"" + path + L"\"");
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out.rfind(Utf8FromWide(path.c_str()) + ": ok, ", 0), 0u) << r.out;
        expected += r.out;

        r = RunTool(apedec, L"info \"" + path + L"\"");
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("tag Title: " + Utf8FromWide(kTitle.c_str()) + "\n"),
                  std::string::npos)
            << r.out;

        // The WAV file goes beside it, under the same name with .wav.
        const std::wstring wav = path.substr(0, path.size() - 4) + L".wav";
        r = RunTool(apedec, L"decode \"" + path + L"\"");
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(
            r.err.rfind(
                Utf8FromWide(path.c_str()) + ": decoded to " + Utf8FromWide(wav.c_str()) + ", ", 0),
            0u)
            << r.err;
        EXPECT_NE(GetFileAttributesW(wav.c_str()), INVALID_FILE_ATTRIBUTES);
        DeleteFileW(wav.c_str());
    }
    // All four at once, on several threads: the same lines, in order.
    const ToolRun r = RunTool(apedec, L"verify --threads 4" + all);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    // A name that does not exist is named right in its error line too.
    const std::wstring missing = graphtest::TempFolder() + L"\\\u6797-missing.ape";
    const ToolRun m = RunTool(apedec, L"verify \"" + missing + L"\"");
    EXPECT_EQ(m.code, 1);
    EXPECT_EQ(
        m.err.rfind(Utf8FromWide(missing.c_str()) + ": error 1002: the file does not exist", 0), 0u)
        << m.err;
}

TEST(UnicodeNames, ApeplayPlaysFilesOfEveryScriptAndShowsTheirTitle) {
    const fixture::Bytes bytes = TaggedFile();
    ASSERT_FALSE(bytes.empty());
    const std::wstring player = testsupport::WindowsPath(APE_PLAYER_PATH);
    for (const std::wstring& name : kNames) {
        SCOPED_TRACE(Utf8FromWide(name.c_str()));
        const std::wstring path = graphtest::TempFolder() + L"\\play " + name;
        ASSERT_TRUE(WriteWide(path, bytes));
        const std::wstring wav = path + L".wav";
        const ToolRun r = RunTool(player, L"\"" + path + L"\" --wav \"" + wav + L"\"");
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("file: " + Utf8FromWide(path.c_str()) + "\n"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("title: " + Utf8FromWide(kTitle.c_str()) + "\n"), std::string::npos)
            << r.out;
        EXPECT_GT(graphtest::ReadBytes(wav).size(), 44u);
        DeleteFileW(wav.c_str());
    }
}

}  // namespace
