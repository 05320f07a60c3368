// MfByteStreamReader: a read inside the window is a copy; elsewhere the window is refilled
// at the read's position, and a read as large as the window goes straight to the caller.
// Positions are the reader's own; the byte stream is positioned before each of its reads,
// so that nobody else's use of it can move what the codec reads.
#include "mediafoundation/mf_byte_stream_reader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

std::unique_ptr<MfByteStreamReader> MfByteStreamReader::Create(IMFByteStream* stream) {
    if (stream == nullptr)
        return nullptr;
    QWORD length = 0;
    if (FAILED(stream->GetLength(&length)) || length > static_cast<QWORD>(INT64_MAX))
        return nullptr;
    std::unique_ptr<BYTE[]> window(new (std::nothrow) BYTE[kWindowBytes]);
    if (window == nullptr)
        return nullptr;
    return std::unique_ptr<MfByteStreamReader>(new (std::nothrow) MfByteStreamReader(
        stream, static_cast<std::int64_t>(length), std::move(window)));
}

MfByteStreamReader::MfByteStreamReader(IMFByteStream* stream, std::int64_t length,
                                       std::unique_ptr<BYTE[]> window)
    : m_pStream(stream), m_length(length), m_window(std::move(window)) {
    m_pStream->AddRef();
}

MfByteStreamReader::~MfByteStreamReader() {
    m_pStream->Release();
}

qape_reader MfByteStreamReader::Callbacks() {
    return qape_reader{this, &ReadCallback, &SeekCallback, &SizeCallback};
}

std::int64_t MfByteStreamReader::ReadAt(std::int64_t at, std::int64_t count, BYTE* target) {
    if (FAILED(m_pStream->SetCurrentPosition(static_cast<QWORD>(at))))
        return -1;
    std::int64_t done = 0;
    while (done < count) {
        const ULONG asked = static_cast<ULONG>(std::min<std::int64_t>(count - done, 1 << 30));
        ULONG got = 0;
        if (FAILED(m_pStream->Read(target + done, asked, &got)) || got > asked)
            return -1;
        if (got == 0)
            break;  // the stream ends here
        done += got;
    }
    return done;
}

std::int64_t MfByteStreamReader::Read(BYTE* out, std::int64_t count) {
    const std::int64_t asked = std::min(count, std::max<std::int64_t>(m_length - m_position, 0));
    std::int64_t done = 0;
    while (done < asked) {
        const std::int64_t at = m_position + done;
        const std::int64_t wanted = asked - done;
        if (at >= m_windowStart && at < m_windowStart + m_windowLength) {
            const std::int64_t n = std::min(wanted, m_windowStart + m_windowLength - at);
            std::memcpy(out + done, m_window.get() + (at - m_windowStart),
                        static_cast<std::size_t>(n));
            done += n;
            continue;
        }
        if (wanted >= kWindowBytes) {
            const std::int64_t delivered = ReadAt(at, wanted, out + done);
            if (delivered < 0)
                return -1;
            done += delivered;
            break;
        }
        const std::int64_t delivered =
            ReadAt(at, std::min(kWindowBytes, m_length - at), m_window.get());
        m_windowStart = at;
        m_windowLength = std::max<std::int64_t>(delivered, 0);
        if (delivered < 0)
            return -1;
        if (delivered == 0)
            break;
    }
    m_position += done;
    return done;
}

std::int64_t MfByteStreamReader::ReadCallback(void* context, void* buffer, std::int32_t size) {
    if (buffer == nullptr || size < 0)
        return -1;
    return static_cast<MfByteStreamReader*>(context)->Read(static_cast<BYTE*>(buffer), size);
}

int MfByteStreamReader::SeekCallback(void* context, std::int64_t position) {
    if (position < 0)
        return -1;
    static_cast<MfByteStreamReader*>(context)->m_position = position;
    return 0;
}

std::int64_t MfByteStreamReader::SizeCallback(void* context) {
    return static_cast<MfByteStreamReader*>(context)->m_length;
}
