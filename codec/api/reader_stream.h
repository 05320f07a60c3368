// A read-only ByteStream over the read, seek and size callbacks of a library user, so that
// input from anywhere (an archive, a network buffer, a platform's stream) decodes like a file.
// For callbacks whose every call is costly, reads can be served from a window of the input
// (ReadWindow), so that the codec's small reads cost the callbacks one large read each. What
// the callbacks read from is the user's business.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/io/read_only_stream.h"
#include "codec/io/read_window.h"
#include "quillfen/ape.h"

namespace ape {

class ReaderStream final : public ReadOnlyStream, private ReadWindow::Source {
public:
    // Borrows the callbacks of `reader`, which must outlive the stream; asks for the size once.
    // With `windowed`, reads come from a window of the input.
    ReaderStream(const qape_reader& reader, bool windowed);

    // The callbacks may stand anywhere (another stream over them has read): the first read
    // seeks.
    void forgetReaderPosition() { lost = true; }

private:
    // Through the window, or straight through the callbacks. A seek the callback refuses makes
    // reads fail until a later read can seek again.
    bool readAtPosition(std::uint8_t* target, std::int32_t count, std::int64_t* done) override;
    // Reads `count` bytes at `at` through the callbacks, several reads where they deliver
    // fewer: the bytes delivered (fewer at the end of the input, or before a failure), or -1
    // when nothing could be read.
    std::int64_t ReadAt(std::int64_t at, std::int64_t count, std::uint8_t* target) override;

    qape_reader callbacks;
    // Null without a window, or when memory for it ran out: every read goes to the callbacks.
    const std::unique_ptr<ReadWindow> window;
    // Where the callbacks stand, when that differs from where a read needs them or is unknown.
    std::int64_t readerPosition = 0;
    bool lost = false;
};

}  // namespace ape
