// The codec's input over a Media Foundation byte stream: the read, seek and size callbacks of
// the public interface, each read one synchronous read of the byte stream at the reader's own
// position (the library serves the codec's small reads from a window it fills through them).
// What the bytes mean is the codec's.
#pragma once

#include <cstdint>
#include <memory>

#include "mediafoundation/mf_declarations.h"
#include "quillfen/ape.h"

namespace apemf {

class MfByteStreamReader final {
public:
    // A reader over `stream` (one reference held), or null when the stream cannot tell its
    // length or memory runs out.
    static std::unique_ptr<MfByteStreamReader> Create(IMFByteStream* stream);
    ~MfByteStreamReader();
    MfByteStreamReader(const MfByteStreamReader&) = delete;
    MfByteStreamReader& operator=(const MfByteStreamReader&) = delete;

    // The callbacks, with this reader as their context; valid while the reader lives.
    qape_reader Callbacks();
    std::int64_t Length() const { return streamLength; }

private:
    MfByteStreamReader(IMFByteStream* stream, std::int64_t length);
    // Reads up to `count` bytes at the position into `out`, several reads where the stream
    // delivers fewer: the bytes delivered (fewer at the end), or -1 when a read failed.
    std::int64_t Read(BYTE* out, std::int64_t count);

    static std::int64_t ReadCallback(void* context, void* buffer, std::int32_t size);
    static int SeekCallback(void* context, std::int64_t position);
    static std::int64_t SizeCallback(void* context);

    IMFByteStream* const byteStream;  // one reference
    const std::int64_t streamLength;
    std::int64_t readPosition = 0;
};

}  // namespace apemf
