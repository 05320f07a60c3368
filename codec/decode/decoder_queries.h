// Typed forms of the information queries that copy into a buffer (the WAV header and
// trailing data). Code above the codec calls these; the numbered forms stay for the callers
// that use them. The header record and the tag reader are the decoder's own typed calls.
#pragma once

#include <cstdint>

#include "codec/decode/decoder.h"

namespace ape {

// Copy the WAV header that goes with the decoder's PCM (a range's own 44-byte header in range
// mode), or the WAV trailing data, into `out` of `capacity` bytes; false when it does not fit
// or cannot be read.
bool CopyWavHeader(Decoder& decoder, unsigned char* out, std::int64_t capacity);
bool CopyWavTrailer(Decoder& decoder, unsigned char* out, std::int64_t capacity);

}  // namespace ape
