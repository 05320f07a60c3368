// FileStream on POSIX: open/read/lseek on a descriptor, with the Windows open modes
// (existing files only, opened for reading only) and 64-bit positions.
// Names are converted from UTF-16 to UTF-8 for the system.
#ifndef _WIN32

// 64-bit file offsets on 32-bit systems as well.
#define _FILE_OFFSET_BITS 64

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <system_error>

#include "codec/io/file_stream.h"
#include "codec/io/text_convert.h"

namespace ape {

namespace {

constexpr int kClosed = -1;

// UTF-16 to UTF-8 for the operating system: surrogate pairs become one four-byte sequence,
// so that any name the system can hold round-trips.
std::string SystemName(const char16_t* path) {
    return EncodeUtf8(path, std::char_traits<char16_t>::length(path), false);
}

int OpenRetrying(const std::string& path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

FileStream::Handle FileStream::NoHandle() {
    return kClosed;
}

bool FileStream::OpenExisting(const char16_t* path, Handle* opened, std::int32_t* failure) {
    const std::string systemName = SystemName(path);
    // Only regular files have a size and positions; a pipe or a device could also block a read
    // (or the opening itself) for ever.
    struct stat st;
    if (::stat(systemName.c_str(), &st) != 0) {
        *failure = errno;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *failure = S_ISDIR(st.st_mode) ? EISDIR : NotAFile;
        return false;
    }
    // Reading only: nothing here writes a file that it opened, and playing must not hold write
    // access to the user's file.
    const int fd = OpenRetrying(systemName, O_RDONLY);
    if (fd < 0) {
        *failure = errno;
        return false;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int reason = errno;
        ::close(fd);
        *failure = reason != 0 ? reason : NotAFile;
        return false;
    }
    *opened = fd;
    return true;
}

std::string FileStream::FailureText(std::int32_t failure) {
    if (failure == NotAFile)
        return "not a regular file";
    return std::generic_category().message(failure);
}

void FileStream::ReleaseHandle(Handle file) {
    ::close(file);
}

bool FileStream::ReadOnce(void* buffer, std::uint32_t count, std::uint32_t* delivered) {
    ssize_t got;
    do {
        got = ::read(handle, buffer, count);
    } while (got < 0 && errno == EINTR);
    *delivered = got < 0 ? 0 : static_cast<std::uint32_t>(got);
    return got >= 0;
}

std::int32_t FileStream::Seek(std::int64_t distance, std::int32_t origin) {
    if (handle == kClosed)
        return 0;
    std::int64_t base = 0;
    if (origin == SeekCurrent) {
        base = ::lseek(handle, 0, SEEK_CUR);
    } else if (origin == SeekEnd) {
        struct stat st;
        if (::fstat(handle, &st) != 0)
            return 0;
        base = static_cast<std::int64_t>(st.st_size);
    } else if (origin != SeekBegin) {
        return 0;
    }
    // A seek before the start of the file (or beyond 63 bits) fails and moves nothing.
    if (base < 0 || (distance > 0 && base > INT64_MAX - distance) || base + distance < 0)
        return 0;
    ::lseek(handle, static_cast<off_t>(base + distance), SEEK_SET);
    return 0;
}

std::int64_t FileStream::GetPosition() {
    if (handle == kClosed)
        return -1;
    const off_t position = ::lseek(handle, 0, SEEK_CUR);
    return position < 0 ? -1 : static_cast<std::int64_t>(position);
}

std::int64_t FileStream::GetSize() {
    if (handle == kClosed)
        return -1;
    struct stat st;
    if (::fstat(handle, &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

}  // namespace ape

#endif  // !_WIN32
