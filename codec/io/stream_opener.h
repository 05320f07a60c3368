// How the codec turns a file name into an open ByteStream. The decoder factory, the source,
// the link file and the tag reader open every file through one, so that a caller can serve
// names from elsewhere (memory, an archive); FileStreams() opens the files on disk.
#pragma once

#include <string>

#include "codec/io/byte_stream.h"

namespace ape {

class StreamOpener {
public:
    virtual ~StreamOpener() = default;
    // An open stream on `path`, owned by the caller, or null when it cannot be opened.
    virtual ByteStream* OpenStream(const char16_t* path) = 0;
    // The same; on failure *why (when given) receives the reason in words, or stays empty
    // when the opener has none to give.
    virtual ByteStream* OpenExplained(const char16_t* path, std::string* why) {
        (void)why;
        return OpenStream(path);
    }
};

// Opens files on disk with FileStream.
StreamOpener& FileStreams();

}  // namespace ape
