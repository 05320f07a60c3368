// The part every read-only ByteStream shares: bytes that come from elsewhere (memory, a
// library user's callbacks, a stream reader upstream) and that nothing here may change. It
// keeps the position and the size, seeks as a file does, keeps the rules of Read's arguments,
// and the stream has no name. A derived stream supplies the bytes at the position.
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
    // `bytesRead` may be null; a count of zero or less reads nothing and succeeds; a null
    // buffer with a positive count fails. Otherwise the bytes at the position, which moves
    // past what was delivered (also before a failure).
    std::int32_t Read(void* buffer, std::int32_t count, std::uint32_t* bytesRead) final;

protected:
    explicit ReadOnlyStream(std::int64_t bytes) : size(bytes) {}

    // Delivers up to `count` (more than zero) bytes at `position` into `target` and sets
    // `*done` to how many; false when the read failed.
    virtual bool readAtPosition(std::uint8_t* target, std::int32_t count, std::int64_t* done) = 0;

    const std::int64_t size;
    std::int64_t position = 0;
};

}  // namespace ape
