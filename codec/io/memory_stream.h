// A read-only ByteStream over bytes in memory that the caller keeps alive, for callers that
// already hold a file's bytes (archives, tests, fuzzing).
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/io/read_only_stream.h"

namespace ape {

class MemoryStream final : public ReadOnlyStream {
public:
    // Borrows `length` bytes at `data`.
    MemoryStream(const void* data, std::size_t length);

    std::int32_t Read(void* buffer, std::int32_t count, std::uint32_t* bytesRead) override;

private:
    const unsigned char* bytes;
};

}  // namespace ape
