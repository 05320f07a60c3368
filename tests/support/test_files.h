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

// Path of a file in the folder of real APE files made by other software.
std::string RealFixture(const std::string& name);

// UTF-8 to UTF-16 (BMP only, which is all the tests use).
std::u16string U16(const std::string& text);

}  // namespace testing_support
