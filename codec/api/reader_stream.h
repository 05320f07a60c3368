// A read-only ByteStream over the read, seek and size callbacks of a library user, so that
// input from anywhere (an archive, a network buffer) decodes like a file. What the callbacks
// read from is the user's business.
#pragma once

#include <cstdint>

#include "codec/io/read_only_stream.h"
#include "quillfen/ape.h"

namespace ape {

class ReaderStream final : public ReadOnlyStream {
public:
    // Borrows the callbacks of `reader`, which must outlive the stream; asks for the size once.
    explicit ReaderStream(const qape_reader& reader);

    // A seek the callback refuses makes reads fail until a later read can seek again.
    std::int32_t Read(void* buffer, std::int32_t count, std::uint32_t* bytesRead) override;
    // The callbacks may stand anywhere (another stream over them has read): the first read
    // seeks.
    void forgetReaderPosition() { lost = true; }

private:
    qape_reader callbacks;
    // Where the callbacks stand, when that differs from `position` or is unknown.
    std::int64_t readerPosition = 0;
    bool lost = false;
};

}  // namespace ape
