// FileStream on Windows: CreateFileW, ReadFile, WriteFile, SetFilePointerEx, SetEndOfFile,
// GetFileSizeEx, CloseHandle and DeleteFileW on a file handle with a 64-bit position.
#ifdef _WIN32

#include <windows.h>

#include "codec/io/file_stream.h"

namespace ape {

namespace {

const wchar_t* Wide(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

}  // namespace

FileStream::Handle FileStream::NoHandle() {
    return INVALID_HANDLE_VALUE;
}

bool FileStream::OpenExisting(const char16_t* path, Handle* opened) {
    // Reading only, and sharing everything: nothing here writes a file that it opened, playing
    // must not hold write access to the user's file, and a program that opens, rewrites,
    // renames or deletes the file meanwhile must not be refused because of us.
    HANDLE h = CreateFileW(Wide(path), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // Only disk files have a size and positions; a pipe or a device could block a read.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return false;
    }
    *opened = h;
    return true;
}

bool FileStream::CreateEmpty(const char16_t* path, Handle* opened) {
    HANDLE h = CreateFileW(Wide(path), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    *opened = h;
    return true;
}

void FileStream::ReleaseHandle(Handle file) {
    CloseHandle(file);
}

bool FileStream::RemoveFile(const char16_t* path) {
    return DeleteFileW(Wide(path)) != FALSE;
}

bool FileStream::ReadOnce(void* buffer, std::uint32_t count, std::uint32_t* delivered) {
    DWORD got = 0;
    const BOOL ok = ReadFile(handle, buffer, count, &got, nullptr);
    *delivered = ok ? got : 0;
    return ok != FALSE;
}

bool FileStream::WriteOnce(const void* buffer, std::uint32_t count, std::uint32_t* written) {
    DWORD put = 0;
    const BOOL ok = WriteFile(handle, buffer, count, &put, nullptr);
    *written = put;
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

std::int32_t FileStream::Truncate() {
    return SetEndOfFile(handle) ? 0 : -1;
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
