// MemoryStream: reads copy out of the borrowed bytes and stop at their end, as a file's reads
// stop at the end of the file; positions behave as a file's do.
#include "codec/io/memory_stream.h"

#include <algorithm>
#include <cstring>

#include "codec/codec_types.h"

namespace ape {

MemoryStream::MemoryStream(const void* data, std::size_t length)
    : bytes(static_cast<const unsigned char*>(data)),
      size(data == nullptr ? 0 : static_cast<std::int64_t>(length)) {}

std::int32_t MemoryStream::Open(const char16_t*) {
    position = 0;
    return 0;
}

std::int32_t MemoryStream::Close() {
    return 0;
}

std::int32_t MemoryStream::Read(void* buffer, std::int32_t count, std::uint32_t* bytesRead) {
    std::uint32_t ignored = 0;
    if (bytesRead == nullptr)
        bytesRead = &ignored;
    *bytesRead = 0;
    if (count <= 0)
        return ErrorSuccess;
    if (buffer == nullptr)
        return ErrorRead;
    const std::int64_t n = position >= size ? 0 : std::min<std::int64_t>(count, size - position);
    if (n > 0)
        std::memcpy(buffer, bytes + position, static_cast<std::size_t>(n));
    position += n;
    *bytesRead = static_cast<std::uint32_t>(n);
    return ErrorSuccess;
}

std::int32_t MemoryStream::Write(const void*, std::int32_t, std::uint32_t* bytesWritten) {
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    return ErrorWrite;
}

std::int32_t MemoryStream::Seek(std::int64_t distance, std::int32_t origin) {
    std::int64_t base = 0;
    if (origin == SeekCurrent)
        base = position;
    else if (origin == SeekEnd)
        base = size;
    else if (origin != SeekBegin)
        return 0;
    // Positions stay within 63 bits, as a file's do.
    if ((distance > 0 && base > INT64_MAX - distance) || base + distance < 0)
        return 0;
    position = base + distance;
    return 0;
}

std::int32_t MemoryStream::Create(const char16_t*) {
    return -1;
}

std::int32_t MemoryStream::Delete() {
    return -1;
}

std::int32_t MemoryStream::Truncate() {
    return -1;
}

std::int64_t MemoryStream::GetPosition() {
    return position;
}

std::int64_t MemoryStream::GetSize() {
    return size;
}

std::int32_t MemoryStream::GetName(char16_t* buffer) {
    if (buffer == nullptr)
        return -1;
    buffer[0] = 0;
    return 0;
}

}  // namespace ape
