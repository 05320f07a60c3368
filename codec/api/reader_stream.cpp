// ReaderStream: positions are kept here and handed to the user's seek only when a read needs
// them elsewhere, so that reading straight on never seeks. A read of the callbacks repeats
// until its count is met, the input ends, or the callback fails; the bytes before a failure
// are kept, and the read that meets the failure again reports it.
#include "codec/api/reader_stream.h"

#include <algorithm>
#include <cstdint>

#include "codec/codec_types.h"

namespace ape {

ReaderStream::ReaderStream(const qape_reader& reader, bool windowed)
    : ReadOnlyStream(reader.size != nullptr ? reader.size(reader.context) : -1),
      callbacks(reader),
      window(windowed ? ReadWindow::Create() : nullptr) {}

std::int64_t ReaderStream::ReadAt(std::int64_t at, std::int64_t count, std::uint8_t* target) {
    if (callbacks.read == nullptr)
        return -1;
    if (lost || readerPosition != at) {
        if (callbacks.seek == nullptr || callbacks.seek(callbacks.context, at) != 0) {
            lost = true;
            return -1;
        }
        lost = false;
        readerPosition = at;
    }
    std::int64_t done = 0;
    while (done < count) {
        const auto asked =
            static_cast<std::int32_t>(std::min<std::int64_t>(count - done, INT32_MAX));
        const std::int64_t got = callbacks.read(callbacks.context, target + done, asked);
        if (got < 0 || got > asked) {
            // Where the input stands after a failure is unknown: the next read seeks first.
            lost = true;
            return done > 0 ? done : -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    readerPosition = at + done;
    return done;
}

bool ReaderStream::readAtPosition(std::uint8_t* target, std::int32_t count, std::int64_t* done) {
    if (window != nullptr && size >= 0) {
        const ReadWindow::Result read = window->Read(*this, position, count, size, target);
        *done = read.done;
        return !read.failed;
    }
    const std::int64_t got = ReadAt(position, count, target);
    *done = got > 0 ? got : 0;
    return got >= 0 && !(lost && got < count);
}

}  // namespace ape
