// MemoryStream: reads copy out of the borrowed bytes and stop at their end, as a file's reads
// stop at the end of the file.
#include "codec/io/memory_stream.h"

#include <algorithm>
#include <cstring>

#include "codec/codec_types.h"

namespace ape {

MemoryStream::MemoryStream(const void* data, std::size_t length)
    : ReadOnlyStream(data == nullptr ? 0 : static_cast<std::int64_t>(length)),
      bytes(static_cast<const unsigned char*>(data)) {}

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

}  // namespace ape
