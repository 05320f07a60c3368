// ReaderStream: positions are kept here and handed to the user's seek only when a read needs
// them elsewhere, so that reading straight on never seeks. Reads repeat until the count is
// met, the input ends, or the callback fails.
#include "codec/api/reader_stream.h"

#include <cstdint>

#include "codec/codec_types.h"

namespace ape {

ReaderStream::ReaderStream(const qape_reader& reader)
    : ReadOnlyStream(reader.size != nullptr ? reader.size(reader.context) : -1),
      callbacks(reader) {}

std::int32_t ReaderStream::Read(void* buffer, std::int32_t count, std::uint32_t* bytesRead) {
    std::uint32_t ignored = 0;
    if (bytesRead == nullptr)
        bytesRead = &ignored;
    *bytesRead = 0;
    if (count <= 0)
        return ErrorSuccess;
    if (buffer == nullptr || callbacks.read == nullptr)
        return ErrorRead;
    if (lost || readerPosition != position) {
        if (callbacks.seek == nullptr || callbacks.seek(callbacks.context, position) != 0) {
            lost = true;
            return ErrorRead;
        }
        lost = false;
        readerPosition = position;
    }
    auto* out = static_cast<unsigned char*>(buffer);
    std::int32_t done = 0;
    while (done < count) {
        const std::int64_t got = callbacks.read(callbacks.context, out + done, count - done);
        if (got < 0 || got > count - done) {
            // Where the input stands after a failure is unknown: the next read seeks first.
            lost = true;
            position += done;
            *bytesRead = static_cast<std::uint32_t>(done);
            return ErrorRead;
        }
        if (got == 0)
            break;
        done += static_cast<std::int32_t>(got);
    }
    position += done;
    readerPosition = position;
    *bytesRead = static_cast<std::uint32_t>(done);
    return ErrorSuccess;
}

}  // namespace ape
