// The parser's byte stream: the codec reads the file behind a stream reader through its
// IAsyncReader (synchronous reads at a position, and its length) as it reads a file on disk.
// The opener hands the decoder factory that one stream; what to decode is the codec's.
#pragma once

#include <dshow.h>

#include <cstdint>

#include "codec/io/byte_stream.h"
#include "codec/io/stream_opener.h"

class AsyncReaderStream final : public ape::ByteStream {
public:
    // A stream over `reader`, holding a reference to it, or null when the reader cannot tell
    // its length or the file reaches beyond the codec's 32-bit positions.
    static AsyncReaderStream* Create(IAsyncReader* reader);
    ~AsyncReaderStream() override;
    AsyncReaderStream(const AsyncReaderStream&) = delete;
    AsyncReaderStream& operator=(const AsyncReaderStream&) = delete;

    // The bytes are the reader's from construction on: opening and closing change nothing.
    std::int32_t Open(const char16_t* path) override;
    std::int32_t Close() override;
    // Stops at the end of the file as a file's read does; a read the reader fails gives 1000.
    std::int32_t Read(void* buffer, std::int32_t count, std::uint32_t* bytesRead) override;
    // Read only: writing, creating, deleting and truncating fail.
    std::int32_t Write(const void* buffer, std::int32_t count,
                       std::uint32_t* bytesWritten) override;
    // As on a file: a target before the start or beyond the 32-bit range moves nothing.
    std::int32_t Seek(std::int32_t distance, std::int32_t origin) override;
    std::int32_t Create(const char16_t* path) override;
    std::int32_t Delete() override;
    std::int32_t Truncate() override;
    std::int32_t GetPosition() override;
    std::int32_t GetSize() override;
    // The stream has no name of its own: an empty one.
    std::int32_t GetName(char16_t* buffer) override;

private:
    AsyncReaderStream(IAsyncReader* reader, std::int64_t size);
    // How many of the `asked` bytes at the position a read that came back short delivered.
    std::int64_t DeliveredOfShortRead(std::int64_t asked);

    IAsyncReader* const m_pReader;  // one reference
    const std::int64_t m_size;      // the file's length when the stream was made
    std::int64_t m_position = 0;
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
