// FileStream on Windows: CreateFileW, ReadFile, SetFilePointerEx, GetFileSizeEx and
// CloseHandle on a file handle opened for reading, with a 64-bit position.
#ifdef _WIN32

#include <windows.h>

#include <string>

#include "codec/io/file_stream.h"
#include "codec/io/text_convert.h"

namespace ape {

namespace {

const wchar_t* Wide(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

}  // namespace

FileStream::Handle FileStream::NoHandle() {
    return INVALID_HANDLE_VALUE;
}

bool FileStream::OpenExisting(const char16_t* path, Handle* opened, std::int32_t* failure) {
    // Reading only, and sharing everything: nothing here writes a file that it opened, playing
    // must not hold write access to the user's file, and a program that opens, rewrites,
    // renames or deletes the file meanwhile must not be refused because of us.
    HANDLE h = CreateFileW(Wide(path), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *failure = static_cast<std::int32_t>(GetLastError());
        return false;
    }
    // Only disk files have a size and positions; a pipe or a device could block a read.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        *failure = NotAFile;
        return false;
    }
    *opened = h;
    return true;
}

// The system's message in the ANSI code page, as UTF-8 and without its closing line break.
std::string FileStream::FailureText(std::int32_t failure) {
    if (failure == NotAFile)
        return "not a disk file";
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(failure), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message;
    if (length != 0 && text != nullptr) {
        message = AnsiToUtf8(text);
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                    message.back() == ' ' || message.back() == '.'))
            message.pop_back();
    }
    if (text != nullptr)
        LocalFree(text);
    if (message.empty())
        message = "system error " + std::to_string(static_cast<DWORD>(failure));
    return message;
}

void FileStream::ReleaseHandle(Handle file) {
    CloseHandle(file);
}

bool FileStream::ReadOnce(void* buffer, std::uint32_t count, std::uint32_t* delivered) {
    DWORD got = 0;
    const BOOL ok = ReadFile(handle, buffer, count, &got, nullptr);
    *delivered = ok ? got : 0;
    return ok != FALSE;
}

std::int32_t FileStream::Seek(std::int64_t distance, std::int32_t origin) {
    DWORD method = FILE_BEGIN;
    if (origin == SeekCurrent)
        method = FILE_CURRENT;
    else if (origin == SeekEnd)
        method = FILE_END;
    else if (origin != SeekBegin)
        return 0;
    // A target before the start of the file fails and moves nothing.
    LARGE_INTEGER move;
    move.QuadPart = distance;
    SetFilePointerEx(handle, move, nullptr, method);
    return 0;
}

std::int64_t FileStream::GetPosition() {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    LARGE_INTEGER position;
    if (!SetFilePointerEx(handle, zero, &position, FILE_CURRENT))
        return -1;
    return position.QuadPart;
}

std::int64_t FileStream::GetSize() {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle, &size))
        return -1;
    return size.QuadPart;
}

}  // namespace ape

#endif  // _WIN32
