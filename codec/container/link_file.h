// Image link files (.apl): a short text that names a stretch of blocks of another APE file.
// This reads and resolves it; opening the image file and its range is the factory's work.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/io/stream_opener.h"

namespace ape {

class LinkFile {
public:
    // The image path holds at most this many code units, the terminator included.
    static constexpr std::size_t kImagePathCapacity = 260;

    // Reads the link file at `path`, opened through `opener`. Never fails with an error: the
    // result is valid or not.
    explicit LinkFile(const char16_t* path, StreamOpener& opener = FileStreams());

    bool isValid() const { return valid; }
    std::int32_t getStartBlock() const { return startBlock; }
    std::int32_t getFinishBlock() const { return finishBlock; }
    // The resolved image file name; empty unless valid.
    const char16_t* getImagePath() const { return imagePath; }

private:
    void parse(const unsigned char* text, std::size_t size, const char16_t* linkPath);

    bool valid = false;
    std::int32_t startBlock = 0;
    std::int32_t finishBlock = 0;
    char16_t imagePath[kImagePathCapacity] = {};
};

}  // namespace ape
