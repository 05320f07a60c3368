// The codec's abstract byte stream: every byte read from disk passes through it.
// Positions, distances and sizes are signed 64-bit, so that files of 2 GiB and more (their
// seek tables reach 4 GiB) are read like any other; a single read stays 32-bit. Decoding only
// reads: a stream reads, seeks, tells its position, size and name, and nothing more (opening
// and closing belong to the implementation). FileStream is the file implementation;
// ReadOnlyStream serves those over bytes from elsewhere.
#pragma once

#include <cstdint>

namespace ape {

class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Reads until `count` bytes are stored, the end of the file, or a failure (1000).
    virtual std::int32_t Read(void* buffer, std::int32_t count, std::uint32_t* bytesRead) = 0;
    // origin: 0 start of file, 1 current position, 2 end of file. Never reports failure; a
    // target before the start of the file moves nothing.
    virtual std::int32_t Seek(std::int64_t distance, std::int32_t origin) = 0;
    // −1 on a closed stream.
    virtual std::int64_t GetPosition() = 0;
    virtual std::int64_t GetSize() = 0;
    // Copies the name (at most 260 code units with the terminator) into `buffer`.
    virtual std::int32_t GetName(char16_t* buffer) = 0;
};

enum SeekOrigin : std::int32_t { SeekBegin = 0, SeekCurrent = 1, SeekEnd = 2 };

}  // namespace ape
