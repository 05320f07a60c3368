// The parser's byte stream: the codec reads the file behind a stream reader through its
// IAsyncReader (synchronous reads at a position, and its length) as it reads a file on disk,
// a window of the file at a time. The opener hands the decoder factory that one stream; what
// to decode is the codec's.
#pragma once

#include <dshow.h>

#include <cstdint>
#include <memory>

#include "codec/io/read_only_stream.h"
#include "codec/io/read_window.h"
#include "codec/io/stream_opener.h"

class AsyncReaderStream final : public ape::ReadOnlyStream, private ape::ReadWindow::Source {
public:
    // A stream over `reader`, holding a reference to it, or null when the reader cannot tell
    // its length.
    static AsyncReaderStream* Create(IAsyncReader* reader);
    ~AsyncReaderStream() override;
    AsyncReaderStream(const AsyncReaderStream&) = delete;
    AsyncReaderStream& operator=(const AsyncReaderStream&) = delete;

    // Stops at the end of the file as a file's read does; a read the reader fails gives 1000,
    // with the bytes before the failure delivered.
    std::int32_t Read(void* buffer, std::int32_t count, std::uint32_t* bytesRead) override;

private:
    AsyncReaderStream(IAsyncReader* reader, std::int64_t length,
                      std::unique_ptr<ape::ReadWindow> window);
    // One read of the reader: the bytes delivered, or -1 when it failed.
    std::int64_t ReadAt(std::int64_t at, std::int64_t count, std::uint8_t* target) override;
    // How many of the `asked` bytes at `at` a read that came back short delivered (-1: none
    // can be trusted).
    std::int64_t DeliveredOfShortRead(std::int64_t at, std::int64_t asked);

    IAsyncReader* const m_pReader;  // one reference
    const std::unique_ptr<ape::ReadWindow> m_window;
};

// Opens whatever name the factory asks for as the reader's one file: the parser's decoder
// reads one file, the one upstream.
class AsyncReaderOpener final : public ape::StreamOpener {
public:
    // Borrows `reader` for the opener's life.
    explicit AsyncReaderOpener(IAsyncReader* reader) : m_pReader(reader) {}
    ape::ByteStream* OpenStream(const char16_t* path) override;

private:
    IAsyncReader* const m_pReader;
};
