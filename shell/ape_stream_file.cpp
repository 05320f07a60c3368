// ApeStreamFile: the library's reader callbacks over an IStream; a refusal of the file is
// answered with the COM layer's result of the library's reason.
#include "shell/ape_stream_file.h"

#include <cstdint>

#include "platform/com/ape_result.h"

namespace apeshell {

ApeStreamFile::~ApeStreamFile() {
    qape_close(decoder);
}

HRESULT ApeStreamFile::Open(IStream* pStream) {
    if (pStream == nullptr)
        return E_POINTER;
    if (decoder != nullptr)
        return E_UNEXPECTED;
    stream = pStream;
    // The library reads on from where the stream stands without seeking first.
    if (Seek(this, 0) != 0)
        return STG_E_READFAULT;
    const qape_reader reader = {this, &ApeStreamFile::Read, &ApeStreamFile::Seek,
                                &ApeStreamFile::Size};
    return ComResultOf(qape_open_reader(&reader, &decoder, nullptr, 0));
}

std::int64_t ApeStreamFile::Read(void* context, void* buffer, std::int32_t size) {
    IStream* pStream = static_cast<ApeStreamFile*>(context)->stream;
    ULONG got = 0;
    const HRESULT hr = pStream->Read(buffer, static_cast<ULONG>(size), &got);
    if (FAILED(hr) || got > static_cast<ULONG>(size))
        return -1;
    return got;
}

int ApeStreamFile::Seek(void* context, std::int64_t position) {
    IStream* pStream = static_cast<ApeStreamFile*>(context)->stream;
    LARGE_INTEGER move;
    move.QuadPart = position;
    return SUCCEEDED(pStream->Seek(move, STREAM_SEEK_SET, nullptr)) ? 0 : -1;
}

std::int64_t ApeStreamFile::Size(void* context) {
    IStream* pStream = static_cast<ApeStreamFile*>(context)->stream;
    STATSTG stat = {};
    if (FAILED(pStream->Stat(&stat, STATFLAG_NONAME)) ||
        stat.cbSize.QuadPart > static_cast<ULONGLONG>(INT64_MAX))
        return -1;
    return static_cast<std::int64_t>(stat.cbSize.QuadPart);
}

}  // namespace apeshell
