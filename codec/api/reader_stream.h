// A read-only ByteStream over the read, seek and size callbacks of a library user, so that
// input from anywhere (an archive, a network buffer) decodes like a file. What the callbacks
// read from is the user's business.
#pragma once

#include <cstdint>

#include "codec/io/byte_stream.h"
#include "quillfen/ape.h"

namespace ape {

class ReaderStream final : public ByteStream {
public:
    // Borrows the callbacks of `reader`, which must outlive the stream; asks for the size once.
    explicit ReaderStream(const qape_reader& reader);

    // Opening and closing change nothing: the input is there from construction on.
    std::int32_t Open(const char16_t* path) override;
    std::int32_t Close() override;
    std::int32_t Read(void* buffer, std::int32_t count, std::uint32_t* bytesRead) override;
    std::int32_t Write(const void* buffer, std::int32_t count,
                       std::uint32_t* bytesWritten) override;
    // As on a file: a target before the start moves nothing. A seek the callback refuses
    // makes reads fail until a later seek succeeds.
    std::int32_t Seek(std::int64_t distance, std::int32_t origin) override;
    std::int32_t Create(const char16_t* path) override;
    std::int32_t Delete() override;
    std::int32_t Truncate() override;
    std::int64_t GetPosition() override;
    std::int64_t GetSize() override;
    std::int32_t GetName(char16_t* buffer) override;

private:
    qape_reader callbacks;
    std::int64_t size;
    std::int64_t position = 0;
    // Where the callbacks stand, when that differs from `position` or is unknown.
    std::int64_t readerPosition = 0;
    bool lost = false;
};

}  // namespace ape
