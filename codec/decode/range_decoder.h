// The range decoder of files from version 3900 on: every residual of a frame comes from an
// adaptive range decoder over a fixed 64-symbol model steered by a per-channel AdaptiveState.
// Buffering and raw bits are the BitReader's; which values are decoded when is the caller's.
#pragma once

#include <cstdint>

#include "codec/decode/bit_reader.h"

namespace ape {

// Lower bound of `sum` for each scale; entries 28..31 are 0 (no scale beyond 27 exists).
extern const std::uint32_t RangeScaleBoundaries[32];
// Width of each of the 64 symbols of the model; they sum to 65536.
extern const std::uint32_t RangeSymbolWidths[64];
// Start of each symbol (running sum of the widths), with 65536 as the 65th entry.
extern const std::uint32_t RangeSymbolStarts[65];

class RangeDecoder final : public BitReader {
public:
    static constexpr std::int32_t BufferBytes = 16384;

    // Builds a 16 KB window over `stream` (not owned); valid() tells whether that worked.
    RangeDecoder(ByteStream* stream, std::int32_t version);
    ~RangeDecoder() override;

    std::int32_t decodeArray(std::int32_t* values, std::int32_t count,
                             std::int32_t unused) override;
    std::uint32_t decodeRaw(std::int32_t method, std::int32_t, std::int32_t) override;
    inline std::int32_t decodeResidual(AdaptiveState& state) override;
    void resetState(AdaptiveState& state) override;
    void startFrame() override;
    void finishFrame() override;

private:
    static constexpr std::uint32_t IntakeThreshold = 8388608U;  // 2^23
    static constexpr std::uint32_t RefillMarginBits = 512;
    static constexpr std::uint32_t HighestScale = 27;

    // The byte at the (byte-aligned) bit position; 0 past the buffer.
    std::uint32_t byteAtPosition() const {
        return (wordAt(bitPosition >> 5) >> (24U - (bitPosition & 24U))) & 255U;
    }
    // Takes in bytes until the interval is wider than 2^23. The code value runs one bit
    // behind the byte boundaries: each step takes in the lowest bit of the previous byte and
    // the top seven bits of the new one.
    void normalise() {
        while (range <= IntakeThreshold) {
            const std::uint32_t byte = byteAtPosition();
            bitPosition += 8;
            lastBytes = (lastBytes << 8) | byte;
            low = (low << 8) | ((lastBytes >> 1) & 255U);
            range <<= 8;
        }
    }
    // Marks the value (and the frame) as undecodable and leaves a harmless interval behind.
    std::int32_t fail() {
        decodeFailed = true;
        low = 0;
        range = 1U << 31;
        return 0;
    }

    std::uint32_t low = 0;
    std::uint32_t range = 1U << 31;
    std::uint32_t lastBytes = 0;
    std::uint32_t refillLimit = 0;
};

inline std::int32_t RangeDecoder::decodeResidual(AdaptiveState& state) {
    if (decodeFailed || state.scale > HighestScale)
        return fail();
    if (bitPosition > refillLimit)
        refillKeeping(1);

    // The symbol: 64 symbols share the top 16 bits of the interval.
    normalise();
    range >>= 16;  // at least 128 after the intake
    const std::uint32_t quotient = low / range;
    // A damaged stream can put the code value in the part of the interval no symbol covers.
    if (quotient >= 65536U)
        return fail();
    std::uint32_t symbol = 0;
    while (quotient >= RangeSymbolStarts[symbol + 1]) ++symbol;
    low -= RangeSymbolStarts[symbol] * range;
    range *= RangeSymbolWidths[symbol];

    // The escape symbol carries its own count of extra bits in a 5-bit field.
    std::uint32_t extraBits;
    std::uint32_t overflow;
    if (symbol == 63) {
        normalise();
        range >>= 5;
        const std::uint32_t count = low / range;
        low -= count * range;
        if (count > 31)
            return fail();
        extraBits = count;
        overflow = 0;
    } else {
        extraBits = state.scale == 0 ? 0 : state.scale - 1;
        overflow = symbol;
    }

    // Files from 3910 on read more than 16 extra bits as 16 low bits, then the rest.
    std::uint32_t base;
    if (extraBits <= 16 || version < 3910) {
        normalise();
        range >>= extraBits;
        if (range == 0)
            return fail();
        base = low / range;
        low -= base * range;
    } else {
        normalise();
        range >>= 16;
        const std::uint32_t lowPart = low / range;
        low -= lowPart * range;
        normalise();
        range >>= extraBits - 16;
        const std::uint32_t highPart = low / range;
        low -= highPart * range;
        base = (highPart << 16) | lowPart;
    }
    const std::uint32_t value = base + (overflow << extraBits);

    // Adapt the scale to the running magnitude; it moves by at most one step per value.
    const std::int32_t half = static_cast<std::int32_t>(value + 1U) / 2;
    state.sum = state.sum + static_cast<std::uint32_t>(half) - ((state.sum + 16U) >> 5);
    if (state.sum < RangeScaleBoundaries[state.scale]) {
        state.scale -= 1;
    } else if (state.sum >= RangeScaleBoundaries[state.scale + 1]) {
        if (state.scale == HighestScale)  // the table has no boundary beyond 2^31
            return fail();
        state.scale += 1;
    }

    // Fold back the sign: 0, 1, 2, 3, 4 stand for 0, 1, -1, 2, -2.
    const std::int32_t folded = static_cast<std::int32_t>(value) >> 1;
    return (value & 1U) ? folded + 1 : -folded;
}

}  // namespace ape
