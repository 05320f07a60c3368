// AsyncReaderInput: every read is one synchronous read of the reader at the input's own
// position. A read the reader reports short keeps the bytes up to the file's present length,
// as a file's read at its end does; a read it fails is a failed read of the input.
#include "filter/async_reader_input.h"

#include <algorithm>
#include <new>

namespace apefilter {

std::unique_ptr<AsyncReaderInput> AsyncReaderInput::Create(IAsyncReader* reader) {
    if (reader == nullptr)
        return nullptr;
    LONGLONG total = 0;
    LONGLONG available = 0;
    if (FAILED(reader->Length(&total, &available)) || total < 0)
        return nullptr;
    return std::unique_ptr<AsyncReaderInput>(new (std::nothrow) AsyncReaderInput(reader, total));
}

AsyncReaderInput::AsyncReaderInput(IAsyncReader* reader, std::int64_t length)
    : m_pReader(reader), m_length(length) {
    m_pReader->AddRef();
}

AsyncReaderInput::~AsyncReaderInput() {
    m_pReader->Release();
}

qape_reader AsyncReaderInput::Callbacks() {
    return qape_reader{this, &ReadCallback, &SeekCallback, &SizeCallback};
}

std::int64_t AsyncReaderInput::DeliveredOfShortRead(std::int64_t at, std::int64_t asked) {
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

std::int64_t AsyncReaderInput::Read(std::uint8_t* out, std::int64_t count) {
    // The file's length was fixed when it was opened: nothing is read past it.
    const std::int64_t asked = std::min(count, m_length - m_position);
    if (asked <= 0)
        return 0;
    const HRESULT hr = m_pReader->SyncRead(m_position, static_cast<LONG>(asked), out);
    const std::int64_t got = hr == S_OK      ? asked
                             : hr == S_FALSE ? DeliveredOfShortRead(m_position, asked)
                                             : -1;
    if (got > 0)
        m_position += got;
    return got;
}

std::int64_t AsyncReaderInput::ReadCallback(void* context, void* buffer, std::int32_t size) {
    if (buffer == nullptr || size < 0)
        return -1;
    return static_cast<AsyncReaderInput*>(context)->Read(static_cast<std::uint8_t*>(buffer), size);
}

int AsyncReaderInput::SeekCallback(void* context, std::int64_t position) {
    if (position < 0)
        return -1;
    static_cast<AsyncReaderInput*>(context)->m_position = position;
    return 0;
}

std::int64_t AsyncReaderInput::SizeCallback(void* context) {
    return static_cast<AsyncReaderInput*>(context)->m_length;
}

}  // namespace apefilter
