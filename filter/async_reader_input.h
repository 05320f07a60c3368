// The parser's input: the read, seek and size callbacks of the public interface over the
// IAsyncReader of the stream reader upstream (synchronous reads at a position, and its
// length), so that the codec reads the file behind it as it reads any caller's input. What
// the bytes mean is the codec's.
#pragma once

#include <dshow.h>

#include <cstdint>
#include <memory>

#include "quillfen/ape.h"

namespace apefilter {

class AsyncReaderInput final {
public:
    // An input over `reader` (one reference held), or null when the reader cannot tell its
    // length or memory runs out.
    static std::unique_ptr<AsyncReaderInput> Create(IAsyncReader* reader);
    ~AsyncReaderInput();
    AsyncReaderInput(const AsyncReaderInput&) = delete;
    AsyncReaderInput& operator=(const AsyncReaderInput&) = delete;

    // The callbacks, with this input as their context; valid while the input lives.
    qape_reader Callbacks();

private:
    AsyncReaderInput(IAsyncReader* reader, std::int64_t length);
    // Reads up to `count` bytes at the position: the bytes delivered (0 at the end of the
    // file), or -1 when the reader failed.
    std::int64_t Read(std::uint8_t* out, std::int64_t count);
    // How many of the `asked` bytes at `at` a read that came back short delivered (-1: none
    // can be trusted).
    std::int64_t DeliveredOfShortRead(std::int64_t at, std::int64_t asked);

    static std::int64_t ReadCallback(void* context, void* buffer, std::int32_t size);
    static int SeekCallback(void* context, std::int64_t position);
    static std::int64_t SizeCallback(void* context);

    IAsyncReader* const m_pReader;  // one reference
    const std::int64_t m_length;
    std::int64_t m_position = 0;
};

}  // namespace apefilter
