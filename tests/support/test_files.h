// File helpers for tests: a private temporary folder, whole-file reads and writes, the path
// of a real fixture, and UTF-16 paths as the codec takes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

Bytes ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& bytes);
bool FileExists(const std::string& path);

// The folder of real APE files made by other software: the environment variable
// APE_REAL_FIXTURES when set, else the folder the build was configured with.
std::string RealFixturesFolder();

// Path of a file in that folder. When the folder is not there, the test that asked is reported
// as skipped (the test programs' main ends with kSkippedStatus) and says so once.
std::string RealFixture(const std::string& name);
bool RealFilesMissed();

// The words every test that lacks the real files prints, and the exit status CTest takes as
// "skipped".
constexpr const char* kRealFilesMissing =
    "skipped: the real APE files are not there (../shared/fixtures/real beside the tree, or the "
    "folder APE_REAL_FIXTURES names)";
constexpr int kSkippedStatus = 77;

// UTF-8 to UTF-16 (BMP only, which is all the tests use).
std::u16string U16(const std::string& text);

}  // namespace testing_support
