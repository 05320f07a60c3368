// The range decoder of files from version 3900 on: every residual of a frame comes from an
// adaptive range decoder over a fixed 64-symbol model steered by a per-channel AdaptiveState.
// Two codings of a value exist: scaled extra bits below 3990, a pivot from 3990. The value
// decoding itself is RangeCursor's; buffering and raw bits are the BitReader's; which values
// are decoded when is the caller's.
#pragma once

#include <cstdint>

#include "codec/decode/bit_reader.h"

namespace ape {

// Lower bound of `sum` for each scale; entries 28..31 are 0 (no scale beyond 27 exists).
extern const std::uint32_t RangeScaleBoundaries[32];

// One of the two fixed 64-symbol models: the width of each symbol (they sum to 65536), its
// start (the running sum of the widths, 65536 as the 65th entry), and for each 64 quotients
// the symbol of the first of them, or that symbol + 128 where the 64 quotients span more than
// two symbols (the narrow symbols at the top of the model).
struct SymbolModel {
    std::uint32_t widths[64];
    std::uint32_t starts[65];
    std::uint8_t buckets[1024];
};
// The model of the scaled coding (below version 3990) and that of the pivot coding (from 3990).
extern const SymbolModel ScaledBitsModel;
extern const SymbolModel PivotModel;

// How a residual value is coded. Below 3990 the scale of the AdaptiveState sets a number of
// extra bits below the symbol; from 3990 the symbol counts multiples of a pivot derived from
// the running sum, and the base below it is a number from 0 to the pivot less one.
enum class ResidualCoding { ScaledBits, Pivot };

inline ResidualCoding ResidualCodingOf(std::int32_t version) {
    return version >= 3990 ? ResidualCoding::Pivot : ResidualCoding::ScaledBits;
}

class RangeCursor;

class RangeDecoder final : public BitReader {
public:
    static constexpr std::int32_t BufferBytes = 16384;

    // Builds a 16 KB window over `stream` (not owned); valid() tells whether that worked.
    RangeDecoder(ByteStream* stream, std::int32_t version);
    ~RangeDecoder() override;

    std::int32_t decodeArray(std::int32_t* values, std::int32_t count,
                             std::int32_t unused) override;
    std::uint32_t decodeRaw(std::int32_t method, std::int32_t, std::int32_t) override;
    // One value through a RangeCursor, the coding chosen by the version; a block loop keeps
    // a cursor of its own instead, with the coding fixed.
    std::int32_t decodeResidual(AdaptiveState& state);
    void resetState(AdaptiveState& state);
    void startFrame();
    void finishFrame();

private:
    friend class RangeCursor;

    static constexpr std::uint32_t IntakeThreshold = 8388608U;  // 2^23
    static constexpr std::uint32_t RefillMarginBits = 512;

    // The byte at the (byte-aligned) bit position; 0 past the buffer.
    std::uint32_t byteAtPosition() const {
        return (wordAt(bitPosition >> 5) >> (24U - (bitPosition & 24U))) & 255U;
    }

    std::uint32_t low = 0;
    std::uint32_t range = 1U << 31;
    std::uint32_t refillLimit = 0;
};

}  // namespace ape
