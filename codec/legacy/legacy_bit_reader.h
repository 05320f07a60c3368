// The bit reader of files below version 3900: every value is a unary prefix followed by raw
// low bits whose number follows the recent magnitudes, by a window of codes (below 3860) or by
// a running sum (3860 to 3890). Buffering and raw bits are the BitReader's; what the values
// mean is the frame core's.
#pragma once

#include <cstdint>

#include "codec/decode/bit_reader.h"

namespace ape {

class LegacyBitReader final : public BitReader {
public:
    // The buffer is sized by version and, up to 3880, from the frame length; valid() tells
    // whether it could be made. `stream` is not owned.
    LegacyBitReader(ByteStream* stream, std::int32_t version, std::int32_t blocksPerFrame);
    ~LegacyBitReader() override;

    // Buffer bytes for a version: 262144 above 3890, 65536 from 3881, and up to 3880 room for
    // a frame at about 50 bits a block (at least 262144, a power of two above that).
    static std::int32_t BufferBytes(std::int32_t version, std::int32_t blocksPerFrame);

    // `count` signed values; `frameBytes` (the frame's length, or 0 or less when unknown)
    // sizes the window scheme's refill test. Versions above 3890 decode nothing.
    std::int32_t decodeArray(std::int32_t* values, std::int32_t count,
                             std::int32_t frameBytes) override;
    // Method 0: 32 raw bits. Method 1: a unary count u, then (u << n) | n raw bits (u alone
    // when n is 0). Method 2: n raw bits. Any other method: 0.
    std::uint32_t decodeRaw(std::int32_t method, std::int32_t n, std::int32_t) override;

private:
    std::uint32_t readUnary();
    std::uint32_t readCode(std::uint32_t lowBitCount);
    void decodeWindow(std::int32_t* values, std::int32_t count, std::int32_t frameBytes);
    void decodeRunningSum(std::int32_t* values, std::int32_t count);

    std::uint32_t lowBits = 0;
    std::uint32_t sum = 0;
    std::uint32_t refillLimit = 0;
};

// The reader a legacy file's frames are read with: the range decoder from version 3900, the
// legacy bit reader below. Null when memory runs out or `stream` is missing.
BitReader* createBitReader(ByteStream* stream, std::int32_t version, std::int32_t blocksPerFrame);

}  // namespace ape
