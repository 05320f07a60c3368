// The WAV header and trailer copied out in typed form: each is the numbered query with its
// buffer passed as the integer that Query takes. Their answers are the decoders' and the
// source's.
#include "codec/decode/decoder_queries.h"

#include <algorithm>
#include <limits>

namespace ape {

namespace {

bool CopyOut(Decoder& decoder, std::int32_t field, unsigned char* out, std::int64_t capacity) {
    if (out == nullptr || capacity < 0)
        return false;
    const std::int64_t limit = std::numeric_limits<QueryValue>::max();
    return decoder.Query(field, reinterpret_cast<QueryValue>(out),
                         static_cast<QueryValue>(std::min(capacity, limit))) == 0;
}

}  // namespace

bool CopyWavHeader(Decoder& decoder, unsigned char* out, std::int64_t capacity) {
    return CopyOut(decoder, WavHeaderData, out, capacity);
}

bool CopyWavTrailer(Decoder& decoder, unsigned char* out, std::int64_t capacity) {
    return CopyOut(decoder, WavTrailingData, out, capacity);
}

}  // namespace ape
