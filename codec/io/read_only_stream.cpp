// ReadOnlyStream: the position, the size, the reads and the empty name of every read-only
// stream.
#include "codec/io/read_only_stream.h"

#include <cstdint>

#include "codec/codec_types.h"

namespace ape {

// The result is 0 whether or not the position moved, so a caller learns the outcome only from
// GetPosition.
std::int32_t ReadOnlyStream::Seek(std::int64_t distance, std::int32_t origin) {
    std::int64_t base = 0;
    if (origin == SeekCurrent)
        base = position;
    else if (origin == SeekEnd)
        base = size;
    else if (origin != SeekBegin)
        return 0;
    // Comparing with INT64_MAX - distance first keeps the sum from overflowing. With a size of
    // 100, -30 from the end gives 70, while -101 gives -1 and leaves the position alone.
    if ((distance > 0 && base > INT64_MAX - distance) || base + distance < 0)
        return 0;
    position = base + distance;
    return 0;
}

std::int64_t ReadOnlyStream::GetPosition() {
    return position;
}

std::int64_t ReadOnlyStream::GetSize() {
    return size;
}

std::int32_t ReadOnlyStream::GetName(char16_t* buffer) {
    if (buffer == nullptr)
        return -1;
    buffer[0] = 0;
    return 0;
}

std::int32_t ReadOnlyStream::Read(void* buffer, std::int32_t count, std::uint32_t* bytesRead) {
    // Stands in for a missing bytesRead, so the later writes need no null test.
    std::uint32_t ignored = 0;
    if (bytesRead == nullptr)
        bytesRead = &ignored;
    *bytesRead = 0;
    if (count <= 0)
        return ErrorSuccess;
    if (buffer == nullptr)
        return ErrorRead;
    // Starts at zero so that a readAtPosition that fails without setting it leaves the position
    // unmoved.
    std::int64_t done = 0;
    const bool read = readAtPosition(static_cast<std::uint8_t*>(buffer), count, &done);
    position += done;
    *bytesRead = static_cast<std::uint32_t>(done);
    return read ? ErrorSuccess : ErrorRead;
}

}  // namespace ape
