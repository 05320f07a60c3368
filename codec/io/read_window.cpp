// ReadWindow: a read inside the window is a copy; elsewhere the window is read afresh at the
// read's position, cut at the file's length so that the source is asked only for bytes it
// has. A window read short keeps what it delivered, as a file's read at its end does.
#include "codec/io/read_window.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ape {

std::unique_ptr<ReadWindow> ReadWindow::Create() {
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[kWindowBytes]);
    if (bytes == nullptr)
        return nullptr;
    return std::unique_ptr<ReadWindow>(new (std::nothrow) ReadWindow(std::move(bytes)));
}

ReadWindow::Result ReadWindow::Read(Source& source, std::int64_t at, std::int64_t count,
                                    std::int64_t length, std::uint8_t* out) {
    const std::int64_t asked = std::min(count, std::max<std::int64_t>(length - at, 0));
    Result result{0, false};
    while (result.done < asked) {
        const std::int64_t from = at + result.done;
        const std::int64_t wanted = asked - result.done;
        if (from >= windowStart && from < windowStart + windowLength) {
            const std::int64_t n = std::min(wanted, windowStart + windowLength - from);
            std::memcpy(out + result.done, windowBytes.get() + (from - windowStart),
                        static_cast<std::size_t>(n));
            result.done += n;
            continue;
        }
        if (wanted < kWindowBytes) {
            const std::int64_t delivered =
                source.ReadAt(from, std::min(kWindowBytes, length - from), windowBytes.get());
            windowStart = from;
            windowLength = std::max<std::int64_t>(delivered, 0);
            if (delivered == 0)
                break;  // the file ends here
            if (delivered > 0)
                continue;
        }
        const std::int64_t delivered = source.ReadAt(from, wanted, out + result.done);
        result.failed = delivered < 0;
        result.done += std::max<std::int64_t>(delivered, 0);
        break;
    }
    return result;
}

}  // namespace ape
