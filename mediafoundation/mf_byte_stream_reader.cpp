// MfByteStreamReader: positions are the reader's own; the byte stream is positioned before
// each of its reads, so that nobody else's use of it can move what the codec reads.
#include "mediafoundation/mf_byte_stream_reader.h"

#include <algorithm>
#include <new>

namespace apemf {

// Serves the codec's read, seek and size callbacks from a byte stream whose length is taken once,
// at creation. Seeking only records a position; the next read moves the stream there and advances
// the position by what arrived.
std::unique_ptr<MfByteStreamReader> MfByteStreamReader::Create(IMFByteStream* stream) {
    if (stream == nullptr)
        return nullptr;
    QWORD length = 0;
    // A stream of unknown length reports all bits set, which exceeds INT64_MAX and is refused here
    // too.
    if (FAILED(stream->GetLength(&length)) || length > static_cast<QWORD>(INT64_MAX))
        return nullptr;
    return std::unique_ptr<MfByteStreamReader>(
        new (std::nothrow) MfByteStreamReader(stream, static_cast<std::int64_t>(length)));
}

MfByteStreamReader::MfByteStreamReader(IMFByteStream* stream, std::int64_t length)
    : byteStream(stream), streamLength(length) {
    byteStream->AddRef();
}

MfByteStreamReader::~MfByteStreamReader() {
    byteStream->Release();
}

qape_reader MfByteStreamReader::Callbacks() {
    return qape_reader{this, &ReadCallback, &SeekCallback, &SizeCallback};
}

std::int64_t MfByteStreamReader::Read(BYTE* out, std::int64_t count) {
    // With length 1000 and position 900, a request for 300 becomes 100; at position 1200 it
    // becomes -200 and reads nothing.
    const std::int64_t asked = std::min(count, streamLength - readPosition);
    if (asked <= 0)
        return 0;
    if (FAILED(byteStream->SetCurrentPosition(static_cast<QWORD>(readPosition))))
        return -1;
    std::int64_t done = 0;
    while (done < asked) {
        // The cap keeps each request within a ULONG.
        const ULONG wanted = static_cast<ULONG>(std::min<std::int64_t>(asked - done, 1 << 30));
        ULONG got = 0;
        // A count above the request would push done past the buffer's end, so it is a failure. The
        // position then stays where it was.
        if (FAILED(byteStream->Read(out + done, wanted, &got)) || got > wanted)
            return -1;
        if (got == 0)
            break;  // the stream ends here
        done += got;
    }
    readPosition += done;
    return done;
}

std::int64_t MfByteStreamReader::ReadCallback(void* context, void* buffer, std::int32_t size) {
    if (buffer == nullptr || size < 0)
        return -1;
    return static_cast<MfByteStreamReader*>(context)->Read(static_cast<BYTE*>(buffer), size);
}

// A position past the end is accepted; reads there return 0.
int MfByteStreamReader::SeekCallback(void* context, std::int64_t position) {
    if (position < 0)
        return -1;
    static_cast<MfByteStreamReader*>(context)->readPosition = position;
    return 0;
}

std::int64_t MfByteStreamReader::SizeCallback(void* context) {
    return static_cast<MfByteStreamReader*>(context)->streamLength;
}

}  // namespace apemf
