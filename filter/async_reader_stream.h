// The parser's byte stream: the codec reads the file behind a stream reader through its
// IAsyncReader (synchronous reads at a position, and its length) as it reads a file on disk,
// a window of the file at a time. The opener hands the decoder factory that one stream; what
// to decode is the codec's.
#pragma once

#include <dshow.h>

#include <cstdint>
#include <memory>

#include "codec/io/read_only_stream.h"
#include "codec/io/stream_opener.h"

class AsyncReaderStream final : public ape::ReadOnlyStream {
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

    // Bytes that one read of the reader brings into the window. Each read costs a fixed price
    // beside its bytes (the reader waits for its own I/O; under Wine that takes as long as
    // copying a megabyte), so the codec's reads of a few kilobytes are served from memory.
    static constexpr std::int64_t kWindowBytes = 256 * 1024;

private:
    AsyncReaderStream(IAsyncReader* reader, std::int64_t length, std::unique_ptr<BYTE[]> window);
    // One read of the reader: the bytes delivered, or -1 when it failed.
    std::int64_t ReadAt(std::int64_t at, std::int64_t count, BYTE* target);
    // How many of the `asked` bytes at `at` a read that came back short delivered (-1: none
    // can be trusted).
    std::int64_t DeliveredOfShortRead(std::int64_t at, std::int64_t asked);
    // Reads the window from `at` on; false (and an empty window) when the read failed.
    bool FillWindow(std::int64_t at);

    IAsyncReader* const m_pReader;  // one reference
    // The bytes [m_windowStart, m_windowStart + m_windowLength) of the file.
    const std::unique_ptr<BYTE[]> m_window;
    std::int64_t m_windowStart = 0;
    std::int64_t m_windowLength = 0;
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
