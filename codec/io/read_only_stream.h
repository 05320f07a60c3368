// The part every read-only ByteStream shares: bytes that come from elsewhere (memory, a
// library user's callbacks, a stream reader upstream) and that nothing here may change. It
// keeps the position and the size and seeks as a file does, and the stream has no name. A
// derived stream supplies Read.
#pragma once

#include <cstdint>

#include "codec/io/byte_stream.h"

namespace ape {

class ReadOnlyStream : public ByteStream {
public:
    // As on a file: a target before the start (or beyond 63 bits) moves nothing; one past
    // the end is a position where reads deliver nothing.
    std::int32_t Seek(std::int64_t distance, std::int32_t origin) override;
    std::int64_t GetPosition() override;
    std::int64_t GetSize() override;
    // An empty name.
    std::int32_t GetName(char16_t* buffer) override;

protected:
    explicit ReadOnlyStream(std::int64_t bytes) : size(bytes) {}

    const std::int64_t size;
    std::int64_t position = 0;
};

}  // namespace ape
