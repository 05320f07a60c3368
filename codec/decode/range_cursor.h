// The per-value decoding of the range decoder. A cursor takes the interval, the bit position
// and the buffer's address out of its RangeDecoder into plain fields, so that a block loop
// keeps them in registers whatever else it stores, and gives them back when it is done; the
// frame-level steps (start, finish, raw words, seeking) stay with the decoder.
#pragma once

#include <cstdint>

#include "codec/decode/hot_inline.h"
#include "codec/decode/range_decoder.h"

namespace ape {

class RangeCursor {
public:
    explicit RangeCursor(RangeDecoder& decoder)
        : m_owner(&decoder),
          m_words(decoder.buffer),
          m_wordCount(static_cast<std::uint32_t>(decoder.wordCount)),
          m_refillLimit(decoder.refillLimit),
          m_version(decoder.version),
          m_low(decoder.low),
          m_range(decoder.range),
          m_position(decoder.bitPosition),
          m_failed(decoder.decodeFailed) {}

    // Hands the state back to the decoder; the cursor must not be used afterwards.
    void giveBack() const { store(); }

    // A symbol of a model and its part of the interval: start and width, in units of the
    // interval's width over 2^16.
    struct SymbolPart {
        std::uint32_t symbol;
        std::uint32_t start;
        std::uint32_t width;
    };
    // The symbols found by comparisons alone; the rarer ones by a division.
    static constexpr std::uint32_t QuickSymbols = 8;
    // The symbol whose part holds the code value `low` when the interval's width over 2^16
    // is `r` (128..32768), for a code value below starts[QuickSymbols]·r, without a division.
    // Symbol k begins at starts[k]·r, and starts[k] ≤ ⌊low / r⌋ exactly when starts[k]·r ≤ low
    // (the starts are integers): so the symbol is the count of starts[1..7]·r at or below the
    // code value. The products depend on the width alone, which is known before the code
    // value is, so a value's chain waits for seven comparisons and their sum instead of a
    // division. None overflows: a start is at most 65536, r at most 32768.
    static APE_HOT_INLINE SymbolPart QuickSymbol(const SymbolModel& model, std::uint32_t low,
                                                 std::uint32_t r) {
        static_assert(QuickSymbols == 8, "the sum below counts seven comparisons");
        std::uint32_t reached[QuickSymbols - 1];
#pragma GCC unroll 8
        for (std::uint32_t k = 1; k < QuickSymbols; ++k)
            reached[k - 1] = low >= model.starts[k] * r ? 1U : 0U;
        const std::uint32_t symbol = (reached[0] + reached[1]) + (reached[2] + reached[3]) +
                                     (reached[4] + reached[5]) + reached[6];
        return {symbol, model.starts[symbol] * r, model.widths[symbol] * r};
    }

    // Sticky, as the decoder's: a value could not be decoded since the frame started.
    bool failed() const {
        return m_failed;
    }

    // One signed residual in the given coding, 0 once the frame has failed.
    template <ResidualCoding Coding>
    inline std::int32_t decode(AdaptiveState& state);

private:
    static constexpr std::uint32_t HighestScale = 27;
    static constexpr std::uint32_t IntakeThreshold = 8388608U;  // 2^23

    void store() const {
        m_owner->low = m_low;
        m_owner->range = m_range;
        m_owner->bitPosition = m_position;
        m_owner->decodeFailed = m_failed;
    }
    // The refill of the decoder (keeping the word before the current one), between values.
    void refill() {
        store();
        m_owner->refillKeeping(1);
        m_position = m_owner->bitPosition;
    }

    // The `count` (1..24) bits of the stream from bit `position` on, as a number: two
    // neighbouring words read at once (the buffer has a zero word past its end), and 0 past
    // the buffer, as the bytes there read.
    APE_HOT_INLINE std::uint32_t streamBits(std::uint32_t position, std::uint32_t count) const {
        const std::uint32_t index = position >> 5;
        if (index >= m_wordCount)
            return 0;
        const std::uint64_t pair =
            (static_cast<std::uint64_t>(m_words[index]) << 32) | m_words[index + 1];
        const auto top = static_cast<std::uint32_t>((pair << (position & 31U)) >> 32);
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(top) >> (32U - count));
    }
    // Takes in bytes until the interval is wider than 2^23. The code value runs one bit
    // behind the byte boundaries: each byte taken in adds the lowest bit of the previous byte
    // and the top seven bits of the new one. (A loop, not a count of bytes taken at once:
    // its branch is well predicted, and a count would lengthen the chain from value to value.)
    APE_HOT_INLINE void normalise() {
        while (m_range <= IntakeThreshold) {
            m_low = (m_low << 8) | streamBits(m_position - 1U, 8);
            m_range <<= 8;
            m_position += 8;
        }
    }
    // Narrows the interval to the symbol of `model` that the code value lies in, and returns
    // it; 64 means that the code value lies beyond every symbol (only damaged data does that).
    std::uint32_t decodeSymbol(const SymbolModel& model);
    // A number below `bound` (2..65536) coded with equal weights.
    std::uint32_t decodeUniform(std::uint32_t bound);
    std::uint32_t decodeScaledBits(const AdaptiveState& state);
    std::uint32_t decodePivot(const AdaptiveState& state);
    // Marks the value (and the frame) as undecodable and leaves a harmless interval behind.
    std::int32_t fail() {
        m_failed = true;
        m_low = 0;
        m_range = 1U << 31;
        return 0;
    }

    RangeDecoder* m_owner;
    const std::uint32_t* m_words;
    std::uint32_t m_wordCount;
    std::uint32_t m_refillLimit;
    std::int32_t m_version;
    std::uint32_t m_low;
    std::uint32_t m_range;
    std::uint32_t m_position;
    bool m_failed;
};

APE_HOT_INLINE std::uint32_t RangeCursor::decodeSymbol(const SymbolModel& model) {
    // 64 symbols share the top 16 bits of the interval.
    normalise();
    const std::uint32_t r = m_range >> 16;  // at least 128 after the intake
    // The frequent symbols by comparisons; the rest from the quotient.
    if (m_low < model.starts[QuickSymbols] * r) {
        const SymbolPart part = QuickSymbol(model, m_low, r);
        m_low -= part.start;
        m_range = part.width;
        return part.symbol;
    }
    m_range = r;
    const std::uint32_t quotient = m_low / m_range;
    // A damaged stream can put the code value in the part of the interval no symbol covers.
    if (quotient >= 65536U)
        return 64;
    // The bucket names the symbol of its first quotient; at most one boundary follows inside
    // it, except in the marked buckets, which are searched.
    std::uint32_t symbol = model.buckets[quotient >> 6];
    if (symbol < 64U) {
        symbol += quotient >= model.starts[symbol + 1] ? 1U : 0U;
    } else {
        symbol -= 128U;
        while (quotient >= model.starts[symbol + 1]) ++symbol;
    }
    m_low -= model.starts[symbol] * m_range;
    m_range *= model.widths[symbol];
    return symbol;
}

APE_HOT_INLINE std::uint32_t RangeCursor::decodeUniform(std::uint32_t bound) {
    normalise();
    m_range /= bound;  // after the intake the range is above 2^23, so at least 128
    const std::uint32_t v = m_low / m_range;
    m_low -= v * m_range;
    return v;
}

// Below 3990: the symbol is the overflow above `scale` − 1 extra bits, or the escape symbol
// with its own count of extra bits in a 5-bit field.
APE_HOT_INLINE std::uint32_t RangeCursor::decodeScaledBits(const AdaptiveState& state) {
    if (state.scale > HighestScale) {
        fail();
        return 0;
    }
    const std::uint32_t symbol = decodeSymbol(ScaledBitsModel);
    if (symbol == 64) {
        fail();
        return 0;
    }
    std::uint32_t extraBits;
    std::uint32_t overflow;
    if (symbol == 63) {
        normalise();
        m_range >>= 5;
        const std::uint32_t count = m_low / m_range;
        m_low -= count * m_range;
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
    if (extraBits <= 16 || m_version < 3910) {
        normalise();
        m_range >>= extraBits;
        if (m_range == 0) {
            fail();
            return 0;
        }
        base = m_low / m_range;
        m_low -= base * m_range;
    } else {
        normalise();
        m_range >>= 16;
        const std::uint32_t lowPart = m_low / m_range;
        m_low -= lowPart * m_range;
        normalise();
        m_range >>= extraBits - 16;
        const std::uint32_t highPart = m_low / m_range;
        m_low -= highPart * m_range;
        base = (highPart << 16) | lowPart;
    }
    return base + (overflow << extraBits);
}

// From 3990: the value is overflow × pivot + base, with the pivot a 32nd of the running sum.
// The overflow is the symbol, or after the escape symbol two 16-bit fields (high half first);
// a base of 2^16 or more is read as a high part and a low part of its own.
APE_HOT_INLINE std::uint32_t RangeCursor::decodePivot(const AdaptiveState& state) {
    std::uint32_t pivot = state.sum >> 5;
    if (pivot == 0)
        pivot = 1;

    const std::uint32_t symbol = decodeSymbol(PivotModel);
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
APE_HOT_INLINE std::int32_t RangeCursor::decode(AdaptiveState& state) {
    if (m_failed)
        return fail();
    if (m_position > m_refillLimit)
        refill();

    const std::uint32_t value =
        Coding == ResidualCoding::Pivot ? decodePivot(state) : decodeScaledBits(state);
    if (m_failed)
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
