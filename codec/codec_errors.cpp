// Words for the codec's status codes, for tools and messages.
#include "codec/codec_types.h"

namespace ape {

// Maps a status code through one switch to a string literal, so the pointer is never null, stays
// valid for the whole program and must not be freed.
const char* DescribeError(CodecError code) {
    switch (code) {
        case ErrorSuccess:
            return "success";
        case ErrorGeneral:
            return "bad or unsupported file, or a frame failed its check";
        case ErrorInvalidParameter:
            return "no stream or no record to fill";
        case ErrorRead:
            return "the file could not be read";
        case ErrorInvalidInput:
            return "the file cannot be used (not an APE file, a bad link file, or unreadable)";
        case ErrorMemory:
            return "out of memory";
        case ErrorBadArgument:
            return "bad argument (an empty or missing file name)";
    }
    // CodecError is a plain 32-bit integer, so any value without a case, such as 7, ends here.
    return "unknown error";
}

}  // namespace ape
