// Whole runs of values through an NN filter with the newest part of the filter in 128-bit
// registers. A filter of order 16 or 32 stays in registers whole, from the first value to the
// last. A longer one keeps its newest 16 outputs, steps and taps in registers and the rest in
// memory (beyond order 64 two values per pass over it), where nothing is read back that was stored
// less than eight values before (a vector load of freshly stored 16-bit values would wait for the
// stores to reach the cache). In both, the newest output is kept out of the vector product and
// multiplied by its tap as a scalar: the chain from one output to the next is a few scalar
// instructions, while the vector work runs on values at least one step older.
//
// SSE2 intrinsics, with SSSE3 and SSE4.1 ones (a tap's move, a lane shift, a blend: one
// instruction instead of three) where the including file is built with them. The functions
// have internal linkage: each instruction set's file includes this header and gets a copy
// built with its own flags (VEX-encoded for AVX2 and AVX-512), and no copy can stand in for
// another.
#pragma once

#include <emmintrin.h>
#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

#include "codec/decode/neural_kernel.h"
#include "codec/decode/neural_step.h"

namespace ape {
namespace {

inline __m128i ShortLoad(const std::int16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void ShortStore(std::int16_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Lanes 1..7 of `v` moved down by one, lane 0 of `next` into lane 7.
inline __m128i ShiftIn(__m128i v, __m128i next) {
#if defined(__SSE4_1__)
    return _mm_alignr_epi8(next, v, 2);
#else
    return _mm_or_si128(_mm_srli_si128(v, 2), _mm_slli_si128(next, 14));
#endif
}

// The move of each tap for a residual: its step, negated or zeroed by `against` (+1, -1 or
// 0, against the residual's sign).
struct Direction {
#if defined(__SSE4_1__)
    explicit Direction(std::int32_t against)
        : sign(_mm_set1_epi16(static_cast<std::int16_t>(against))) {}
    __m128i moved(__m128i step) const {
        return _mm_sign_epi16(step, sign);
    }
    __m128i sign;
#else
    explicit Direction(std::int32_t against)
        : negate(_mm_set1_epi16(static_cast<std::int16_t>(against < 0 ? -1 : 0))),
          keep(_mm_set1_epi16(static_cast<std::int16_t>(against != 0 ? -1 : 0))) {}
    // (s ^ -1) - -1 is -s, also for -32768, which stays as 16-bit arithmetic leaves it.
    __m128i moved(__m128i step) const {
        return _mm_and_si128(_mm_sub_epi16(_mm_xor_si128(step, negate), negate), keep);
    }
    __m128i negate;
    __m128i keep;
#endif
};

// `v` with the lanes set in `Lanes` (bit i: lane i) halved, the others as they were.
template <int Lanes>
inline __m128i HalveLanes(__m128i v) {
#if defined(__SSE4_1__)
    return _mm_blend_epi16(v, _mm_srai_epi16(v, 1), Lanes);
#else
    const __m128i mask =
        _mm_set_epi16((Lanes & 0x80) ? -1 : 0, (Lanes & 0x40) ? -1 : 0, (Lanes & 0x20) ? -1 : 0,
                      (Lanes & 0x10) ? -1 : 0, (Lanes & 0x08) ? -1 : 0, (Lanes & 0x04) ? -1 : 0,
                      (Lanes & 0x02) ? -1 : 0, (Lanes & 0x01) ? -1 : 0);
    return _mm_or_si128(_mm_andnot_si128(mask, v), _mm_and_si128(mask, _mm_srai_epi16(v, 1)));
#endif
}

inline std::int32_t SumLanes(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return _mm_cvtsi128_si32(v);
}

inline std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

inline std::int32_t WrapMul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

inline std::int16_t SaturateTo16(std::int32_t v) {
    return static_cast<std::int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// Registers: order / 8; the last register holds the newest eight lanes (lane 7 newest).
template <int Registers, bool NewRule>
void ShortRun(NeuralRunState& state, std::int32_t* values, std::int32_t count) {
    constexpr int Last = Registers - 1;
    __m128i c[Registers], x[Registers], s[Registers];
    for (int k = 0; k < Registers; ++k) {
        c[k] = ShortLoad(state.coefficients + 8 * k);
        x[k] = ShortLoad(state.input + 8 * k);
        s[k] = ShortLoad(state.steps + 8 * k);
    }
    // The newest output, its tap and its step as scalars; the output's lane holds 0.
    std::int32_t newest = static_cast<std::int16_t>(_mm_extract_epi16(x[Last], 7));
    std::int32_t newestTap = static_cast<std::int16_t>(_mm_extract_epi16(c[Last], 7));
    std::int32_t newestStep = static_cast<std::int16_t>(_mm_extract_epi16(s[Last], 7));
    x[Last] = _mm_insert_epi16(x[Last], 0, 7);
    const std::int32_t shift = state.shift;
    const std::int32_t rounding = static_cast<std::int32_t>(1U << (shift - 1));
    std::int32_t average = state.average;
    const __m128i zero = _mm_setzero_si128();

    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t residual = values[i];
        __m128i products = _mm_madd_epi16(c[0], x[0]);
        for (int k = 1; k < Registers; ++k)
            products = _mm_add_epi32(products, _mm_madd_epi16(c[k], x[k]));
        products = _mm_add_epi32(products, _mm_shuffle_epi32(products, 0x4E));
        products = _mm_add_epi32(products, _mm_shuffle_epi32(products, 0xB1));
        const std::int32_t dot = WrapAdd(_mm_cvtsi128_si32(products), WrapMul(newestTap, newest));
        const std::int32_t output = WrapAdd(residual, WrapAdd(dot, rounding) >> shift);
        values[i] = output;

        // The taps move by the steps, against the residual's sign; the newest tap alike.
        const std::int32_t against = AgainstSign(residual);
        const Direction direction(against);
        for (int k = 0; k < Registers; ++k) c[k] = _mm_add_epi16(c[k], direction.moved(s[k]));
        newestTap = static_cast<std::int16_t>(newestTap + against * newestStep);

        // The history moves down a lane, 0 coming into the newest lane; the previous newest
        // output takes the lane below it, and this output becomes the newest.
        for (int k = 0; k < Last; ++k) x[k] = ShiftIn(x[k], x[k + 1]);
        x[Last] = _mm_insert_epi16(ShiftIn(x[Last], zero), newest, 6);
        newest = SaturateTo16(output);

        // The new step enters at full size; the steps at ages 1, 2 and 8 (or 4 and 8) are
        // halved: lanes 6, 5 (or 3) of the newest register and lane 7 of the one before.
        const std::int16_t step = NewRule ? NewRuleStep(output, average) : OldRuleStep(output);
        for (int k = 0; k < Last; ++k) s[k] = ShiftIn(s[k], s[k + 1]);
        s[Last] = ShiftIn(s[Last], _mm_cvtsi32_si128(step));
        s[Last] = HalveLanes < NewRule ? 0x60 : 0x08 > (s[Last]);
        s[Last - 1] = HalveLanes<0x80>(s[Last - 1]);
        newestStep = step;
    }

    // The window that `count` values have moved on: `count` elements further.
    x[Last] = _mm_insert_epi16(x[Last], newest, 7);
    for (int k = 0; k < Registers; ++k) {
        ShortStore(state.coefficients + 8 * k, c[k]);
        ShortStore(state.input + count + 8 * k, x[k]);
        ShortStore(state.steps + count + 8 * k, s[k]);
    }
    state.average = average;
}

// A filter longer than 32: the oldest order - 16 taps, outputs and steps in memory, through
// `memory` (the including file's dot-product-and-update kernel); the newest 16 as in the
// short run. Each output is stored at once; each step once it is final, after its last
// halving at age 8. Both are read from memory only from age 16 on.
template <bool NewRule, typename MemoryKernel>
void LongRun(NeuralRunState& state, std::int32_t* values, std::int32_t count, MemoryKernel memory) {
    const std::int32_t order = state.order;
    const std::int32_t inMemory = order - 16;
    std::int16_t* const taps = state.coefficients;
    std::int16_t* const input = state.input;
    std::int16_t* const steps = state.steps;
    __m128i c[2], x[2], s[2];
    for (int k = 0; k < 2; ++k) {
        c[k] = ShortLoad(taps + inMemory + 8 * k);
        x[k] = ShortLoad(input + inMemory + 8 * k);
        s[k] = ShortLoad(steps + inMemory + 8 * k);
    }
    std::int32_t newest = static_cast<std::int16_t>(_mm_extract_epi16(x[1], 7));
    std::int32_t newestTap = static_cast<std::int16_t>(_mm_extract_epi16(c[1], 7));
    std::int32_t newestStep = static_cast<std::int16_t>(_mm_extract_epi16(s[1], 7));
    x[1] = _mm_insert_epi16(x[1], 0, 7);
    const std::int32_t shift = state.shift;
    const std::int32_t rounding = static_cast<std::int32_t>(1U << (shift - 1));
    std::int32_t average = state.average;
    const __m128i zero = _mm_setzero_si128();

    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t residual = values[i];
        // The older taps against outputs and steps at least 16 values old, updated as well.
        const std::int32_t older = memory(taps, input + i, steps + i, inMemory, residual);
        __m128i products = _mm_add_epi32(_mm_madd_epi16(c[0], x[0]), _mm_madd_epi16(c[1], x[1]));
        products = _mm_add_epi32(products, _mm_shuffle_epi32(products, 0x4E));
        products = _mm_add_epi32(products, _mm_shuffle_epi32(products, 0xB1));
        const std::int32_t dot =
            WrapAdd(WrapAdd(older, _mm_cvtsi128_si32(products)), WrapMul(newestTap, newest));
        const std::int32_t output = WrapAdd(residual, WrapAdd(dot, rounding) >> shift);
        values[i] = output;

        const std::int32_t against = AgainstSign(residual);
        const Direction direction(against);
        c[0] = _mm_add_epi16(c[0], direction.moved(s[0]));
        c[1] = _mm_add_epi16(c[1], direction.moved(s[1]));
        newestTap = static_cast<std::int16_t>(newestTap + against * newestStep);

        x[0] = ShiftIn(x[0], x[1]);
        x[1] = _mm_insert_epi16(ShiftIn(x[1], zero), newest, 6);
        newest = SaturateTo16(output);
        input[order + i] = static_cast<std::int16_t>(newest);

        const std::int16_t step = NewRule ? NewRuleStep(output, average) : OldRuleStep(output);
        s[0] = ShiftIn(s[0], s[1]);
        s[1] = ShiftIn(s[1], _mm_cvtsi32_si128(step));
        s[1] = HalveLanes < NewRule ? 0x60 : 0x08 > (s[1]);
        s[0] = HalveLanes<0x80>(s[0]);
        newestStep = step;
        // The step of age 8 has had its last halving.
        steps[order + i - 8] = static_cast<std::int16_t>(_mm_extract_epi16(s[0], 7));
    }

    x[1] = _mm_insert_epi16(x[1], newest, 7);
    for (int k = 0; k < 2; ++k) {
        ShortStore(taps + inMemory + 8 * k, c[k]);
        ShortStore(input + count + inMemory + 8 * k, x[k]);
        ShortStore(steps + count + inMemory + 8 * k, s[k]);
    }
    state.average = average;
}

// A filter longer than 64, two values per pass over its taps: each tap is loaded and stored
// once for both, with the first value's move applied between the two products (the second
// value's history is the first's moved on by one element, and its move is known from its
// residual). The newest 16 outputs, steps and taps stay in registers as in LongRun: outputs
// are stored at once, steps once final, and memory is read only from age 16 on.
template <bool NewRule>
class PairRun {
public:
    explicit PairRun(NeuralRunState& state)
        : m_state(state),
          m_inMemory(state.order - 16),
          m_rounding(static_cast<std::int32_t>(1U << (state.shift - 1))),
          m_average(state.average) {
        for (int k = 0; k < 2; ++k) {
            m_taps[k] = ShortLoad(state.coefficients + m_inMemory + 8 * k);
            m_input[k] = ShortLoad(state.input + m_inMemory + 8 * k);
            m_steps[k] = ShortLoad(state.steps + m_inMemory + 8 * k);
        }
    }

    void run(std::int32_t* values, std::int32_t count) {
        std::int32_t i = 0;
        for (; i + 2 <= count; i += 2) pair(values, i);
        if (i < count)
            single(values, i);
        for (int k = 0; k < 2; ++k) {
            ShortStore(m_state.coefficients + m_inMemory + 8 * k, m_taps[k]);
            ShortStore(m_state.input + count + m_inMemory + 8 * k, m_input[k]);
            ShortStore(m_state.steps + count + m_inMemory + 8 * k, m_steps[k]);
        }
        m_state.average = m_average;
    }

private:
    void pair(std::int32_t* values, std::int32_t i) {
        const Direction first(AgainstSign(values[i]));
        const Direction second(AgainstSign(values[i + 1]));
        std::int16_t* const taps = m_state.coefficients;
        const std::int16_t* const input = m_state.input + i;
        const std::int16_t* const steps = m_state.steps + i;
        __m128i sumFirst = _mm_setzero_si128();
        __m128i sumSecond = _mm_setzero_si128();
        for (std::int32_t k = 0; k < m_inMemory; k += 8) {
            const __m128i c = ShortLoad(taps + k);
            sumFirst = _mm_add_epi32(sumFirst, _mm_madd_epi16(c, ShortLoad(input + k)));
            const __m128i moved = _mm_add_epi16(c, first.moved(ShortLoad(steps + k)));
            sumSecond = _mm_add_epi32(sumSecond, _mm_madd_epi16(moved, ShortLoad(input + k + 1)));
            ShortStore(taps + k, _mm_add_epi16(moved, second.moved(ShortLoad(steps + k + 1))));
        }
        finish(values, i, sumFirst, first);
        finish(values, i + 1, sumSecond, second);
    }

    void single(std::int32_t* values, std::int32_t i) {
        const Direction direction(AgainstSign(values[i]));
        std::int16_t* const taps = m_state.coefficients;
        const std::int16_t* const input = m_state.input + i;
        const std::int16_t* const steps = m_state.steps + i;
        __m128i sum = _mm_setzero_si128();
        for (std::int32_t k = 0; k < m_inMemory; k += 8) {
            const __m128i c = ShortLoad(taps + k);
            sum = _mm_add_epi32(sum, _mm_madd_epi16(c, ShortLoad(input + k)));
            ShortStore(taps + k, _mm_add_epi16(c, direction.moved(ShortLoad(steps + k))));
        }
        finish(values, i, sum, direction);
    }

    // The newest 16 taps of value i, its output, and the histories moved on by one.
    void finish(std::int32_t* values, std::int32_t i, __m128i sum, const Direction& direction) {
        sum = _mm_add_epi32(sum, _mm_madd_epi16(m_taps[0], m_input[0]));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(m_taps[1], m_input[1]));
        const std::int32_t output =
            WrapAdd(values[i], WrapAdd(SumLanes(sum), m_rounding) >> m_state.shift);
        values[i] = output;
        m_taps[0] = _mm_add_epi16(m_taps[0], direction.moved(m_steps[0]));
        m_taps[1] = _mm_add_epi16(m_taps[1], direction.moved(m_steps[1]));

        const std::int16_t saturated = SaturateTo16(output);
        m_state.input[m_state.order + i] = saturated;
        m_input[0] = ShiftIn(m_input[0], m_input[1]);
        m_input[1] = ShiftIn(m_input[1], _mm_cvtsi32_si128(saturated));

        const std::int16_t step = NewRule ? NewRuleStep(output, m_average) : OldRuleStep(output);
        m_steps[0] = ShiftIn(m_steps[0], m_steps[1]);
        m_steps[1] = ShiftIn(m_steps[1], _mm_cvtsi32_si128(step));
        m_steps[1] = HalveLanes < NewRule ? 0x60 : 0x08 > (m_steps[1]);
        m_steps[0] = HalveLanes<0x80>(m_steps[0]);
        // The step of age 8 (lane 7 of the older register) has had its last halving.
        m_state.steps[m_state.order + i - 8] =
            static_cast<std::int16_t>(_mm_extract_epi16(m_steps[0], 7));
    }

    NeuralRunState& m_state;
    const std::int32_t m_inMemory;
    const std::int32_t m_rounding;
    std::int32_t m_average;
    __m128i m_taps[2];
    __m128i m_input[2];
    __m128i m_steps[2];
};

// Whole in registers up to order 32, in registers and memory at 48 and 64 (through
// `memory`, the including file's kernel), two values per pass beyond where `pairs` is set;
// false for the longer orders otherwise (they then run value by value).
template <typename MemoryKernel>
bool RunOfOrder(NeuralRunState& state, std::int32_t* values, std::int32_t count,
                MemoryKernel memory, bool pairs) {
    switch (state.order) {
        case 16:
            state.newRule ? ShortRun<2, true>(state, values, count)
                          : ShortRun<2, false>(state, values, count);
            return true;
        case 32:
            state.newRule ? ShortRun<4, true>(state, values, count)
                          : ShortRun<4, false>(state, values, count);
            return true;
        case 48:
        case 64:
            state.newRule ? LongRun<true>(state, values, count, memory)
                          : LongRun<false>(state, values, count, memory);
            return true;
        default:
            if (!pairs)
                return false;
            if (state.newRule)
                PairRun<true>(state).run(values, count);
            else
                PairRun<false>(state).run(values, count);
            return true;
    }
}

}  // namespace
}  // namespace ape
