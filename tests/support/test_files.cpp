// File helpers for tests.
#include "support/test_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

// Gives tests a folder that lives as long as its TempDir, whole-file reads and writes that throw
// on failure, the lookup of real fixtures, and UTF-16 paths. mkdtemp writes the final name over
// the X's, hence the mutable, null-terminated copy of the pattern. RealFixture and RealFilesMissed
// share one flag, which stays set once the folder was found missing.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "apetest-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = buffer.data();
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The overload with an error code reports a failed removal there instead of throwing out of
    // the destructor.
    std::filesystem::remove_all(m_path, ignored);
}

// Paths are UTF-8; on Windows a narrow name would pass through the ANSI code page instead.
Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

namespace {
bool g_realFilesMissed = false;
}  // namespace

std::string RealFixturesFolder() {
    const char* chosen = std::getenv("APE_REAL_FIXTURES");
    // A variable that is set but empty counts as not set.
    return (chosen != nullptr && *chosen != '\0') ? chosen : APE_REAL_FIXTURES;
}

std::string RealFixture(const std::string& name) {
    const std::string folder = RealFixturesFolder();
    // The flag is tested first, so the message appears once; the path is returned even when the
    // folder is missing.
    if (!g_realFilesMissed && !std::filesystem::is_directory(folder)) {
        g_realFilesMissed = true;
        std::fprintf(stderr, "%s (%s)\n", kRealFilesMissing, folder.c_str());
    }
    return folder + "/" + name;
}

bool RealFilesMissed() {
    return g_realFilesMissed;
}

std::u16string U16(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out.push_back(b);
            i += 1;
        } else if (b < 0xE0 && i + 1 < text.size()) {
            // Five bits of the first byte and six of the second: C3 A9 gives (3 << 6) | 0x29 =
            // 0xE9.
            out.push_back(static_cast<char16_t>(((b & 0x1F) << 6) | (text[i + 1] & 0x3F)));
            i += 2;
        } else if (i + 2 < text.size()) {
            out.push_back(static_cast<char16_t>(((b & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) |
                                                (text[i + 2] & 0x3F)));
            i += 3;
        } else {
            // A sequence cut off by the end of the text ends the conversion, keeping what came
            // before it.
            break;
        }
    }
    return out;
}

}  // namespace testing_support
