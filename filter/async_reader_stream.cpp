// AsyncReaderStream: reads are served from a window of the file (ReadWindow) over synchronous
// reads of the reader. A read the reader reports short keeps the bytes up to the file's
// present length, as a file's read at its end does.
#include "filter/async_reader_stream.h"

#include <algorithm>
#include <new>
#include <utility>

#include "codec/codec_types.h"

AsyncReaderStream* AsyncReaderStream::Create(IAsyncReader* reader) {
    if (reader == nullptr)
        return nullptr;
    LONGLONG total = 0;
    LONGLONG available = 0;
    if (FAILED(reader->Length(&total, &available)) || total < 0)
        return nullptr;
    std::unique_ptr<ape::ReadWindow> window = ape::ReadWindow::Create();
    if (window == nullptr)
        return nullptr;
    return new (std::nothrow) AsyncReaderStream(reader, total, std::move(window));
}

AsyncReaderStream::AsyncReaderStream(IAsyncReader* reader, std::int64_t length,
                                     std::unique_ptr<ape::ReadWindow> window)
    : ape::ReadOnlyStream(length), m_pReader(reader), m_window(std::move(window)) {
    m_pReader->AddRef();
}

AsyncReaderStream::~AsyncReaderStream() {
    m_pReader->Release();
}

std::int64_t AsyncReaderStream::DeliveredOfShortRead(std::int64_t at, std::int64_t asked) {
    // The reader says the file ended within the read: it is shorter now than when it was
    // opened. The bytes up to its present length are the file's. A reader that still claims
    // every asked byte contradicts itself, and none of its bytes is trusted.
    LONGLONG total = 0;
    LONGLONG available = 0;
    if (FAILED(m_pReader->Length(&total, &available)))
        return -1;
    const std::int64_t delivered = std::max<std::int64_t>(total - at, 0);
    return delivered < asked ? delivered : -1;
}

std::int64_t AsyncReaderStream::ReadAt(std::int64_t at, std::int64_t count, std::uint8_t* target) {
    const HRESULT hr = m_pReader->SyncRead(at, static_cast<LONG>(count), target);
    if (hr == S_OK)
        return count;
    return hr == S_FALSE ? DeliveredOfShortRead(at, count) : -1;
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
    const ape::ReadWindow::Result read =
        m_window->Read(*this, position, count, size, static_cast<std::uint8_t*>(buffer));
    position += read.done;
    *bytesRead = static_cast<std::uint32_t>(read.done);
    return read.failed ? ape::ErrorRead : ape::ErrorSuccess;
}

ape::ByteStream* AsyncReaderOpener::OpenStream(const char16_t* /*path*/) {
    return AsyncReaderStream::Create(m_pReader);
}
