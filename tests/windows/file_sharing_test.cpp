// The file as other programs see it while the codec reads it: opened for reading only and
// sharing everything, so that an editor may rewrite it, a program that holds it for writing
// does not keep the codec out, and it may be renamed and deleted meanwhile.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codec/codec_types.h"
#include "codec/io/file_stream.h"
#include "graph_support.h"

namespace {

const char16_t* U16(const std::wstring& path) {
    return reinterpret_cast<const char16_t*>(path.c_str());
}

HANDLE OpenForWriting(const std::wstring& path, DWORD access, DWORD share) {
    return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

TEST(FileSharing, AFileBeingReadStaysOpenToOtherPrograms) {
    const std::vector<std::uint8_t> bytes(64, 0x11);
    const std::wstring path = graphtest::WriteTempFile("shared.ape", bytes);
    ASSERT_FALSE(path.empty());
    ape::FileStream stream;
    ASSERT_EQ(stream.Open(U16(path)), 0);

    // An editor that writes the file and shares reading only: it opens the file only because
    // the codec's stream holds no write access.
    HANDLE editor = OpenForWriting(path, GENERIC_WRITE, FILE_SHARE_READ);
    ASSERT_NE(editor, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(editor, "\x22\x22", 2, &done, nullptr));
    // While it holds the file, another reader opens it too.
    ape::FileStream second;
    EXPECT_EQ(second.Open(U16(path)), 0);
    CloseHandle(editor);
    std::uint8_t head[2] = {};
    std::uint32_t got = 0;
    EXPECT_EQ(second.Read(head, 2, &got), 0);
    EXPECT_EQ(head[0], 0x22);
    second.Close();

    // Renamed and deleted while it is read; the open stream still reads what it opened.
    const std::wstring moved = path + L".moved";
    EXPECT_TRUE(MoveFileW(path.c_str(), moved.c_str())) << "error " << GetLastError();
    EXPECT_TRUE(DeleteFileW(moved.c_str())) << "error " << GetLastError();
    stream.Seek(2, ape::SeekBegin);
    EXPECT_EQ(stream.Read(head, 2, &got), 0);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(head[0], 0x11);
}

}  // namespace
