// AsyncReaderStream: every read is one synchronous read of the reader at the stream's
// position, cut at the file's length so that the reader is asked only for bytes it has. A
// read the reader reports short keeps what it delivered, as a file's read at its end does.
#include "filter/async_reader_stream.h"

#include <algorithm>
#include <new>

#include "codec/codec_types.h"

AsyncReaderStream* AsyncReaderStream::Create(IAsyncReader* reader) {
    if (reader == nullptr)
        return nullptr;
    LONGLONG total = 0;
    LONGLONG available = 0;
    if (FAILED(reader->Length(&total, &available)) || total < 0 || total > INT32_MAX)
        return nullptr;
    return new (std::nothrow) AsyncReaderStream(reader, total);
}

AsyncReaderStream::AsyncReaderStream(IAsyncReader* reader, std::int64_t size)
    : m_pReader(reader), m_size(size) {
    m_pReader->AddRef();
}

AsyncReaderStream::~AsyncReaderStream() {
    m_pReader->Release();
}

std::int32_t AsyncReaderStream::Open(const char16_t* /*path*/) {
    m_position = 0;
    return ape::ErrorSuccess;
}

std::int32_t AsyncReaderStream::Close() {
    return ape::ErrorSuccess;
}

std::int64_t AsyncReaderStream::DeliveredOfShortRead(std::int64_t asked) {
    // The reader says the file ended within the read: it is shorter now than when it was
    // opened. The bytes up to its present length are the file's. A reader that still claims
    // every asked byte contradicts itself, and none of its bytes is trusted.
    LONGLONG total = 0;
    LONGLONG available = 0;
    if (FAILED(m_pReader->Length(&total, &available)))
        return -1;
    const std::int64_t delivered = std::max<std::int64_t>(total - m_position, 0);
    return delivered < asked ? delivered : -1;
}

std::int32_t AsyncReaderStream::Read(void* buffer, std::int32_t count, std::uint32_t* bytesRead) {
    std::uint32_t ignored = 0;
    if (bytesRead == nullptr)
        bytesRead = &ignored;
    *bytesRead = 0;
    if (count <= 0)
        return ape::ErrorSuccess;
    if (buffer == nullptr)
        return ape::ErrorRead;
    const std::int64_t asked =
        std::min<std::int64_t>(count, std::max<std::int64_t>(m_size - m_position, 0));
    if (asked == 0)
        return ape::ErrorSuccess;
    const HRESULT hr =
        m_pReader->SyncRead(m_position, static_cast<LONG>(asked), static_cast<BYTE*>(buffer));
    std::int64_t delivered = asked;
    if (hr == S_FALSE)
        delivered = DeliveredOfShortRead(asked);
    else if (hr != S_OK)
        delivered = -1;
    if (delivered < 0)
        return ape::ErrorRead;
    m_position += delivered;
    *bytesRead = static_cast<std::uint32_t>(delivered);
    return ape::ErrorSuccess;
}

std::int32_t AsyncReaderStream::Write(const void* /*buffer*/, std::int32_t /*count*/,
                                      std::uint32_t* bytesWritten) {
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    return ape::ErrorWrite;
}

std::int32_t AsyncReaderStream::Seek(std::int32_t distance, std::int32_t origin) {
    std::int64_t base = 0;
    if (origin == ape::SeekCurrent)
        base = m_position;
    else if (origin == ape::SeekEnd)
        base = m_size;
    else if (origin != ape::SeekBegin)
        return 0;
    const std::int64_t target = base + distance;
    if (target >= 0 && target <= INT32_MAX)
        m_position = target;
    return 0;
}

std::int32_t AsyncReaderStream::Create(const char16_t* /*path*/) {
    return -1;
}

std::int32_t AsyncReaderStream::Delete() {
    return -1;
}

std::int32_t AsyncReaderStream::Truncate() {
    return -1;
}

std::int32_t AsyncReaderStream::GetPosition() {
    return static_cast<std::int32_t>(m_position);
}

std::int32_t AsyncReaderStream::GetSize() {
    return static_cast<std::int32_t>(m_size);
}

std::int32_t AsyncReaderStream::GetName(char16_t* buffer) {
    if (buffer == nullptr)
        return -1;
    buffer[0] = 0;
    return 0;
}

ape::ByteStream* AsyncReaderOpener::OpenStream(const char16_t* /*path*/) {
    return AsyncReaderStream::Create(m_pReader);
}
