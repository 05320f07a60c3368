// A read-only ByteStream over bytes in memory that the caller keeps alive, for callers that
// already hold a file's bytes (archives, tests, fuzzing). Writing, creating and deleting fail.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/io/byte_stream.h"

namespace ape {

class MemoryStream final : public ByteStream {
public:
    // Borrows `size` bytes at `data`.
    MemoryStream(const void* data, std::size_t size);

    // Opening and closing change nothing: the bytes are there from construction on.
    std::int32_t Open(const char16_t* path) override;
    std::int32_t Close() override;
    std::int32_t Read(void* buffer, std::int32_t count, std::uint32_t* bytesRead) override;
    std::int32_t Write(const void* buffer, std::int32_t count,
                       std::uint32_t* bytesWritten) override;
    // As on a file: a target before the start moves nothing; one past the end is a position
    // where reads deliver nothing.
    std::int32_t Seek(std::int64_t distance, std::int32_t origin) override;
    std::int32_t Create(const char16_t* path) override;
    std::int32_t Delete() override;
    std::int32_t Truncate() override;
    std::int64_t GetPosition() override;
    std::int64_t GetSize() override;
    std::int32_t GetName(char16_t* buffer) override;

private:
    const unsigned char* bytes;
    std::int64_t size;
    std::int64_t position = 0;
};

}  // namespace ape
