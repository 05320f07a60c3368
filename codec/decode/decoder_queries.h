// Typed forms of the information queries that carry pointers: what a decoder hands out (its
// file's header record and tag reader) and what it copies into a buffer (the WAV header and
// trailing data). Code above the codec calls these; the numbered forms stay for the filter.
#pragma once

#include <cstdint>

#include "codec/container/ape_file_info.h"
#include "codec/decode/decoder.h"

namespace ape {

class TagReader;

// The header record of the decoder's file (not transferred), or null.
const ApeFileInfo* FileInfoOf(Decoder& decoder);
// The tag reader (for a link file: of the link file itself; not transferred), or null.
TagReader* TagsOf(Decoder& decoder);

// Copy the WAV header that goes with the decoder's PCM (a range's own 44-byte header in range
// mode), or the WAV trailing data, into `out` of `capacity` bytes; false when it does not fit
// or cannot be read.
bool CopyWavHeader(Decoder& decoder, unsigned char* out, std::int64_t capacity);
bool CopyWavTrailer(Decoder& decoder, unsigned char* out, std::int64_t capacity);

}  // namespace ape
