// AsyncReaderStream: reads are served from a window of the file, refilled by one synchronous
// read of the reader wherever a read leaves it, and cut at the file's length so that the
// reader is asked only for bytes it has. A read the reader reports short keeps what it
// delivered, as a file's read at its end does; when the window's read fails, the bytes asked
// for are read alone, so that a failure costs only the reads that meet it.
#include "filter/async_reader_stream.h"

#include <algorithm>
#include <cstring>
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
    std::unique_ptr<BYTE[]> window(new (std::nothrow) BYTE[kWindowBytes]);
    if (window == nullptr)
        return nullptr;
    return new (std::nothrow) AsyncReaderStream(reader, total, std::move(window));
}

AsyncReaderStream::AsyncReaderStream(IAsyncReader* reader, std::int64_t length,
                                     std::unique_ptr<BYTE[]> window)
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

std::int64_t AsyncReaderStream::ReadAt(std::int64_t at, std::int64_t count, BYTE* target) {
    const HRESULT hr = m_pReader->SyncRead(at, static_cast<LONG>(count), target);
    if (hr == S_OK)
        return count;
    return hr == S_FALSE ? DeliveredOfShortRead(at, count) : -1;
}

bool AsyncReaderStream::FillWindow(std::int64_t at) {
    const std::int64_t length = std::min(kWindowBytes, size - at);
    const std::int64_t delivered = ReadAt(at, length, m_window.get());
    m_windowStart = at;
    m_windowLength = std::max<std::int64_t>(delivered, 0);
    return delivered >= 0;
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
    auto* out = static_cast<BYTE*>(buffer);
    const std::int64_t asked =
        std::min<std::int64_t>(count, std::max<std::int64_t>(size - position, 0));
    std::int64_t done = 0;
    bool failed = false;
    while (done < asked) {
        const std::int64_t at = position + done;
        const std::int64_t wanted = asked - done;
        if (at >= m_windowStart && at < m_windowStart + m_windowLength) {
            const std::int64_t n = std::min(wanted, m_windowStart + m_windowLength - at);
            std::memcpy(out + done, m_window.get() + (at - m_windowStart),
                        static_cast<std::size_t>(n));
            done += n;
            continue;
        }
        // A read as large as the window goes straight to the caller, and so does one whose
        // window could not be read.
        if (wanted >= kWindowBytes || !FillWindow(at)) {
            const std::int64_t delivered = ReadAt(at, wanted, out + done);
            failed = delivered < 0;
            done += std::max<std::int64_t>(delivered, 0);
            break;
        }
        if (m_windowLength == 0)
            break;  // the file ends here
    }
    position += done;
    *bytesRead = static_cast<std::uint32_t>(done);
    return failed ? ape::ErrorRead : ape::ErrorSuccess;
}

ape::ByteStream* AsyncReaderOpener::OpenStream(const char16_t* /*path*/) {
    return AsyncReaderStream::Create(m_pReader);
}
