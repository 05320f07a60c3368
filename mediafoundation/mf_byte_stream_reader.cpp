// MfByteStreamReader: reads are served from a window of the stream (ReadWindow). Positions
// are the reader's own; the byte stream is positioned before each of its reads,
// so that nobody else's use of it can move what the codec reads.
#include "mediafoundation/mf_byte_stream_reader.h"

#include <algorithm>
#include <new>
#include <utility>

namespace apemf {

std::unique_ptr<MfByteStreamReader> MfByteStreamReader::Create(IMFByteStream* stream) {
    if (stream == nullptr)
        return nullptr;
    QWORD length = 0;
    if (FAILED(stream->GetLength(&length)) || length > static_cast<QWORD>(INT64_MAX))
        return nullptr;
    std::unique_ptr<ape::ReadWindow> window = ape::ReadWindow::Create();
    if (window == nullptr)
        return nullptr;
    return std::unique_ptr<MfByteStreamReader>(new (std::nothrow) MfByteStreamReader(
        stream, static_cast<std::int64_t>(length), std::move(window)));
}

MfByteStreamReader::MfByteStreamReader(IMFByteStream* stream, std::int64_t length,
                                       std::unique_ptr<ape::ReadWindow> window)
    : m_pStream(stream), m_length(length), m_window(std::move(window)) {
    m_pStream->AddRef();
}

MfByteStreamReader::~MfByteStreamReader() {
    m_pStream->Release();
}

qape_reader MfByteStreamReader::Callbacks() {
    return qape_reader{this, &ReadCallback, &SeekCallback, &SizeCallback};
}

std::int64_t MfByteStreamReader::ReadAt(std::int64_t at, std::int64_t count, std::uint8_t* target) {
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
    const ape::ReadWindow::Result read = m_window->Read(*this, m_position, count, m_length, out);
    if (read.failed)
        return -1;
    m_position += read.done;
    return read.done;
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

}  // namespace apemf
