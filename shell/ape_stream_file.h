// An APE file opened through the IStream that the shell hands a handler: the library's
// decoder over read, seek and size callbacks on the stream, which only the open and the tag
// calls use (the handlers never decode audio). Closing is the destructor's; the stream stays
// the caller's and must outlive this object.
#pragma once

#include <cstdint>

#include "quillfen/ape.h"
#include "shell/shell_sdk.h"

namespace apeshell {

class ApeStreamFile {
public:
    ApeStreamFile() = default;
    ~ApeStreamFile();
    ApeStreamFile(const ApeStreamFile&) = delete;
    ApeStreamFile& operator=(const ApeStreamFile&) = delete;

    // Opens the file from the stream's start: S_OK, or why not (a stream that is no APE file
    // or whose header is impossible: HRESULT_FROM_WIN32(ERROR_BAD_FORMAT); an unsupported
    // version: ERROR_NOT_SUPPORTED; a stream that fails to read: STG_E_READFAULT).
    HRESULT Open(IStream* pStream);
    qape_decoder* Decoder() const { return decoder; }

private:
    static std::int64_t Read(void* context, void* buffer, std::int32_t size);
    static int Seek(void* context, std::int64_t position);
    static std::int64_t Size(void* context);

    IStream* stream = nullptr;
    qape_decoder* decoder = nullptr;
};

}  // namespace apeshell
