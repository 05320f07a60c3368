// apeplay as a user runs it, in the same Wine prefix (where the module is registered): its
// exit codes for usage errors and missing files, and --wav capturing exactly the decoder's
// PCM behind a WAV header of the file's format.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "graph_support.h"
#include "writer/lib/link_file_writer.h"

namespace {

// The player sits in the build's tools folder, beside the module's filter folder.
std::wstring PlayerPath() {
    std::wstring path = testsupport::ModulePath();
    const std::size_t at = path.rfind(L"\\filter\\");
    return at == std::wstring::npos ? L"" : path.substr(0, at) + L"\\tools\\apeplay.exe";
}

// Runs the player with `args`; its exit code, or -1 when it cannot start or does not end
// within the time limit (it is then ended).
int RunPlayer(const std::wstring& args) {
    std::wstring command = L"\"" + PlayerPath() + L"\" " + args;
    // Its messages are not the test's: they go nowhere.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE nowhere = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nowhere;
    startup.hStdOutput = nowhere;
    startup.hStdError = nowhere;
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    if (nowhere != INVALID_HANDLE_VALUE)
        CloseHandle(nowhere);
    if (!started)
        return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_TIMEOUT)
        TerminateProcess(process.hProcess, static_cast<UINT>(-1));
    else
        GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

std::vector<std::uint8_t> ReadWhole(const std::wstring& path) {
    std::vector<std::uint8_t> bytes;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    DWORD size = GetFileSize(h, nullptr);
    bytes.resize(size);
    DWORD got = 0;
    if (size == INVALID_FILE_SIZE || !ReadFile(h, bytes.data(), size, &got, nullptr) || got != size)
        bytes.clear();
    CloseHandle(h);
    return bytes;
}

std::uint32_t LE(const std::vector<std::uint8_t>& b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; i--) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

class PlayerTest : public testsupport::ModuleTest {};

TEST_F(PlayerTest, ExitCodesForUsageAndMissingFiles) {
    ASSERT_FALSE(PlayerPath().empty());
    const std::wstring missing = graphtest::TempFolder() + L"\\missing.ape";
    const std::wstring unknown = graphtest::WriteTempFile("noise.xyz", {1, 2, 3, 4});
    struct Case {
        std::wstring args;
        int expected;
    };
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
        EXPECT_EQ(c.expected, RunPlayer(c.args));
    }
}

TEST_F(PlayerTest, WavCaptureHoldsTheDecodersPcm) {
    const std::wstring file = testsupport::RealFixture("v3990-l3000-stereo16-apetag-id3v1.ape");
    graphtest::Reference ref = graphtest::DecodeReference(file);
    ASSERT_TRUE(ref.ok && ref.intact);
    const std::wstring out = graphtest::TempFolder() + L"\\captured.wav";
    ASSERT_EQ(0, RunPlayer(L"\"" + file + L"\" --wav \"" + out + L"\""));
    std::vector<std::uint8_t> wav = ReadWhole(out);
    DeleteFileW(out.c_str());
    ASSERT_EQ(44 + ref.pcm.size(), wav.size());
    EXPECT_EQ(0, std::memcmp(wav.data(), "RIFF", 4));
    EXPECT_EQ(36 + ref.pcm.size(), LE(wav, 4, 4));
    EXPECT_EQ(0, std::memcmp(wav.data() + 8, "WAVEfmt ", 8));
    EXPECT_EQ(1u, LE(wav, 20, 2));
    EXPECT_EQ(2u, LE(wav, 22, 2));
    EXPECT_EQ(44100u, LE(wav, 24, 4));
    EXPECT_EQ(176400u, LE(wav, 28, 4));
    EXPECT_EQ(16u, LE(wav, 34, 2));
    EXPECT_EQ(ref.pcm.size(), LE(wav, 40, 4));
    EXPECT_TRUE(std::equal(ref.pcm.begin(), ref.pcm.end(), wav.begin() + 44));
}

TEST_F(PlayerTest, LinkFilePlaysThroughTheSourceRegisteredForItsExtension) {
    const std::wstring image =
        graphtest::MakeWriterFile({1, 16, 22050, 2.0, 3990, 2000}, "player-image.ape");
    ASSERT_FALSE(image.empty());
    const std::wstring link = graphtest::WriteTempFile(
        "player-range.apl", fixture::BuildLinkFile("player-image.ape", 1000, 30000));
    ASSERT_FALSE(link.empty());
    graphtest::Reference ref = graphtest::DecodeReference(link);
    ASSERT_TRUE(ref.ok && ref.intact);
    ASSERT_EQ(std::size_t{29000} * 2, ref.pcm.size());
    const std::wstring out = graphtest::TempFolder() + L"\\link.wav";
    ASSERT_EQ(0, RunPlayer(L"\"" + link + L"\" --wav \"" + out + L"\""));
    std::vector<std::uint8_t> wav = ReadWhole(out);
    DeleteFileW(out.c_str());
    ASSERT_EQ(44 + ref.pcm.size(), wav.size());
    EXPECT_TRUE(std::equal(ref.pcm.begin(), ref.pcm.end(), wav.begin() + 44));
}

}  // namespace
