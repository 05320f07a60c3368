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

bool MemoryStream::readAtPosition(std::uint8_t* target, std::int32_t count, std::int64_t* done) {
    const std::int64_t n = position >= size ? 0 : std::min<std::int64_t>(count, size - position);
    if (n > 0)
        std::memcpy(target, bytes + position, static_cast<std::size_t>(n));
    *done = n;
    return true;
}

}  // namespace ape
