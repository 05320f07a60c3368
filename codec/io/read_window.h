// ReadWindow: serves reads of a file from a window of it, refilled by one read at a position
// of its source wherever a read leaves it. What the source is (a stream reader, a byte stream)
// and what a failure means to the caller are the users'.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace ape {

class ReadWindow {
public:
    // One read at a position: the bytes delivered (fewer only where the file ends), or -1 when
    // it failed.
    class Source {
    public:
        virtual std::int64_t ReadAt(std::int64_t at, std::int64_t count, std::uint8_t* target) = 0;

    protected:
        ~Source() = default;
    };

    struct Result {
        std::int64_t done;  // bytes copied to the caller, those before a failure included
        bool failed;
    };

    // Bytes that one read of the source brings into the window. Each read costs a fixed price
    // beside its bytes (a call through the source's lock and its own I/O), so the codec's
    // reads of a few kilobytes are served from memory.
    static constexpr std::int64_t kWindowBytes = 256 * 1024;

    // A window of kWindowBytes, or null when memory runs out.
    static std::unique_ptr<ReadWindow> Create();

    // Reads up to `count` bytes at `at` of a file of `length` bytes into `out`. A read as
    // large as the window goes straight to the caller, and so does one whose window could not
    // be read, so that a failure costs only the reads that meet it.
    Result Read(Source& source, std::int64_t at, std::int64_t count, std::int64_t length,
                std::uint8_t* out);

private:
    explicit ReadWindow(std::unique_ptr<std::uint8_t[]> bytes) : windowBytes(std::move(bytes)) {}

    // The bytes [windowStart, windowStart + windowLength) of the file.
    const std::unique_ptr<std::uint8_t[]> windowBytes;
    std::int64_t windowStart = 0;
    std::int64_t windowLength = 0;
};

}  // namespace ape
