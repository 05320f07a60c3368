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

private:
    // Never fails: at the end it delivers fewer bytes, past it none.
    bool readAtPosition(std::uint8_t* target, std::int32_t count, std::int64_t* done) override;

    const unsigned char* bytes;
};

}  // namespace ape
