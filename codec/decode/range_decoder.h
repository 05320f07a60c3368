// The range decoder of files from version 3900 on: every residual of a frame comes from an
// adaptive range decoder over a fixed 64-symbol model steered by a per-channel AdaptiveState.
// Two codings of a value exist: scaled extra bits below 3990, a pivot from 3990. Buffering and
// raw bits are the BitReader's; which values are decoded when is the caller's.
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
// The model of the pivot coding (from version 3990): widths and starts as above.
extern const std::uint32_t PivotSymbolWidths[64];
extern const std::uint32_t PivotSymbolStarts[65];

// How a residual value is coded. Below 3990 the scale of the AdaptiveState sets a number of
// extra bits below the symbol; from 3990 the symbol counts multiples of a pivot derived from
// the running sum, and the base below it is a number from 0 to the pivot less one.
enum class ResidualCoding { ScaledBits, Pivot };

inline ResidualCoding ResidualCodingOf(std::int32_t version) {
    return version >= 3990 ? ResidualCoding::Pivot : ResidualCoding::ScaledBits;
}

class RangeDecoder final : public BitReader {
public:
    static constexpr std::int32_t BufferBytes = 16384;

    // Builds a 16 KB window over `stream` (not owned); valid() tells whether that worked.
    RangeDecoder(ByteStream* stream, std::int32_t version);
    ~RangeDecoder() override;

    std::int32_t decodeArray(std::int32_t* values, std::int32_t count,
                             std::int32_t unused) override;
    std::uint32_t decodeRaw(std::int32_t method, std::int32_t, std::int32_t) override;
    // Dispatches on the version once per value; the frame decoder's block loop calls
    // decodeValue with the coding fixed instead.
    std::int32_t decodeResidual(AdaptiveState& state) override;
    template <ResidualCoding Coding>
    inline std::int32_t decodeValue(AdaptiveState& state);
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
    // Narrows the interval to the symbol of `model` that the code value lies in, and returns
    // it; 64 means that the code value lies beyond every symbol (only damaged data does that).
    std::uint32_t decodeSymbol(const std::uint32_t (&starts)[65], const std::uint32_t (&widths)[64]);
    // A number below `bound` (2..65536) coded with equal weights.
    std::uint32_t decodeUniform(std::uint32_t bound);
    std::uint32_t decodeScaledBits(AdaptiveState& state);
    std::uint32_t decodePivot(AdaptiveState& state);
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

inline std::uint32_t RangeDecoder::decodeSymbol(const std::uint32_t (&starts)[65],
                                                const std::uint32_t (&widths)[64]) {
    // 64 symbols share the top 16 bits of the interval.
    normalise();
    range >>= 16;  // at least 128 after the intake
    const std::uint32_t quotient = low / range;
    // A damaged stream can put the code value in the part of the interval no symbol covers.
    if (quotient >= 65536U)
        return 64;
    std::uint32_t symbol = 0;
    while (quotient >= starts[symbol + 1]) ++symbol;
    low -= starts[symbol] * range;
    range *= widths[symbol];
    return symbol;
}

inline std::uint32_t RangeDecoder::decodeUniform(std::uint32_t bound) {
    normalise();
    range /= bound;  // after the intake range > 2^23, so at least 128
    const std::uint32_t v = low / range;
    low -= v * range;
    return v;
}

// Below 3990: the symbol is the overflow above `scale` − 1 extra bits, or the escape symbol
// with its own count of extra bits in a 5-bit field.
inline std::uint32_t RangeDecoder::decodeScaledBits(AdaptiveState& state) {
    if (state.scale > HighestScale) {
        fail();
        return 0;
    }
    const std::uint32_t symbol = decodeSymbol(RangeSymbolStarts, RangeSymbolWidths);
    if (symbol == 64) {
        fail();
        return 0;
    }
    std::uint32_t extraBits;
    std::uint32_t overflow;
    if (symbol == 63) {
        normalise();
        range >>= 5;
        const std::uint32_t count = low / range;
        low -= count * range;
        if (count > 31) {
            fail();
            return 0;
        }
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
        if (range == 0) {
            fail();
            return 0;
        }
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
    return base + (overflow << extraBits);
}

// From 3990: the value is overflow × pivot + base, with the pivot a 32nd of the running sum.
// The overflow is the symbol, or after the escape symbol two 16-bit fields (high half first);
// a base of 2^16 or more is read as a high part and a low part of its own.
inline std::uint32_t RangeDecoder::decodePivot(AdaptiveState& state) {
    std::uint32_t pivot = state.sum >> 5;
    if (pivot == 0)
        pivot = 1;

    const std::uint32_t symbol = decodeSymbol(PivotSymbolStarts, PivotSymbolWidths);
    std::uint32_t overflow = symbol;
    if (symbol == 63) {
        const std::uint32_t high = decodeUniform(65536U);
        const std::uint32_t lowHalf = decodeUniform(65536U);
        if (high >= 65536U || lowHalf >= 65536U) {
            fail();
            return 0;
        }
        overflow = (high << 16) | lowHalf;
    } else if (symbol == 64) {
        fail();
        return 0;
    }

    std::uint32_t base;
    if (pivot < 65536U) {
        base = decodeUniform(pivot);
        if (base >= pivot) {
            fail();
            return 0;
        }
    } else {
        // The high part counts steps of `split` = 2^(b − 16), with b the significant bits of
        // the pivot, so that both parts stay within 16 bits.
        std::uint32_t bits = 17;
        while ((pivot >> bits) != 0) ++bits;
        const std::uint32_t shift = bits - 16U;
        const std::uint32_t split = 1U << shift;
        const std::uint32_t steps = (pivot >> shift) + 1U;
        const std::uint32_t highPart = decodeUniform(steps);
        const std::uint32_t lowPart = decodeUniform(split);
        if (highPart >= steps || lowPart >= split) {
            fail();
            return 0;
        }
        base = (highPart << shift) + lowPart;
    }
    return base + overflow * pivot;
}

template <ResidualCoding Coding>
inline std::int32_t RangeDecoder::decodeValue(AdaptiveState& state) {
    if (decodeFailed)
        return fail();
    if (bitPosition > refillLimit)
        refillKeeping(1);

    const std::uint32_t value =
        Coding == ResidualCoding::Pivot ? decodePivot(state) : decodeScaledBits(state);
    if (decodeFailed)
        return 0;

    // The running magnitude follows every value; below 3990 the scale follows the sum, moving
    // by at most one step per value.
    const std::int32_t half = static_cast<std::int32_t>(value + 1U) / 2;
    state.sum = state.sum + static_cast<std::uint32_t>(half) - ((state.sum + 16U) >> 5);
    if constexpr (Coding == ResidualCoding::ScaledBits) {
        if (state.sum < RangeScaleBoundaries[state.scale]) {
            state.scale -= 1;
        } else if (state.sum >= RangeScaleBoundaries[state.scale + 1]) {
            if (state.scale == HighestScale)  // the table has no boundary beyond 2^31
                return fail();
            state.scale += 1;
        }
    }

    // Fold back the sign: 0, 1, 2, 3, 4 stand for 0, 1, -1, 2, -2.
    const std::int32_t folded = static_cast<std::int32_t>(value) >> 1;
    return (value & 1U) ? folded + 1 : -folded;
}

}  // namespace ape
