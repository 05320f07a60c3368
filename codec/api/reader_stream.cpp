// ReaderStream: positions are kept here and handed to the user's seek only when a read needs
// them elsewhere, so that reading straight on never seeks. Reads repeat until the count is
// met, the input ends, or the callback fails.
#include "codec/api/reader_stream.h"

#include <cstdint>

#include "codec/codec_types.h"

namespace ape {

ReaderStream::ReaderStream(const qape_reader& reader) : callbacks(reader) {
    size = callbacks.size != nullptr ? callbacks.size(callbacks.context) : -1;
}

std::int32_t ReaderStream::Open(const char16_t*) {
    return 0;
}

std::int32_t ReaderStream::Close() {
    return 0;
}

std::int32_t ReaderStream::Read(void* buffer, std::int32_t count, std::uint32_t* bytesRead) {
    std::uint32_t ignored = 0;
    if (bytesRead == nullptr)
        bytesRead = &ignored;
    *bytesRead = 0;
    if (count <= 0)
        return ErrorSuccess;
    if (buffer == nullptr || callbacks.read == nullptr)
        return ErrorRead;
    if (lost || readerPosition != position) {
        if (callbacks.seek == nullptr || callbacks.seek(callbacks.context, position) != 0) {
            lost = true;
            return ErrorRead;
        }
        lost = false;
        readerPosition = position;
    }
    auto* out = static_cast<unsigned char*>(buffer);
    std::int32_t done = 0;
    while (done < count) {
        const std::int64_t got = callbacks.read(callbacks.context, out + done, count - done);
        if (got < 0 || got > count - done) {
            // Where the input stands after a failure is unknown: the next read seeks first.
            lost = true;
            position += done;
            *bytesRead = static_cast<std::uint32_t>(done);
            return ErrorRead;
        }
        if (got == 0)
            break;
        done += static_cast<std::int32_t>(got);
    }
    position += done;
    readerPosition = position;
    *bytesRead = static_cast<std::uint32_t>(done);
    return ErrorSuccess;
}

std::int32_t ReaderStream::Write(const void*, std::int32_t, std::uint32_t* bytesWritten) {
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    return ErrorWrite;
}

std::int32_t ReaderStream::Seek(std::int64_t distance, std::int32_t origin) {
    std::int64_t base = 0;
    if (origin == SeekCurrent)
        base = position;
    else if (origin == SeekEnd)
        base = size;
    else if (origin != SeekBegin)
        return 0;
    if ((distance > 0 && base > INT64_MAX - distance) || base + distance < 0)
        return 0;
    position = base + distance;
    return 0;
}

std::int32_t ReaderStream::Create(const char16_t*) {
    return -1;
}

std::int32_t ReaderStream::Delete() {
    return -1;
}

std::int32_t ReaderStream::Truncate() {
    return -1;
}

std::int64_t ReaderStream::GetPosition() {
    return position;
}

std::int64_t ReaderStream::GetSize() {
    return size;
}

std::int32_t ReaderStream::GetName(char16_t* buffer) {
    if (buffer == nullptr)
        return -1;
    buffer[0] = 0;
    return 0;
}

}  // namespace ape
