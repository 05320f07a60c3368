// Whole runs of values through an NN filter with the newest part of the filter in 128-bit
// registers. A filter of order 16 or 32 stays in registers whole, from the first value to the
// last. One of order 48 or 64 keeps its newest 16 outputs, steps and taps in registers and
// the rest in memory, where nothing is read back that was stored less than eight values before (a
// vector load of freshly stored 16-bit values would wait for the stores to reach the cache). In
// both, the newest output is kept out of the vector product and multiplied by its tap as a scalar:
// the chain from one output to the next is a few scalar instructions, while the vector work
// runs on values at least one step older.
//
// Only SSE4.1 intrinsics (and the SSSE3 below them), and the including file's own kernel for
// the part in memory. The functions have internal linkage: each instruction set's file
// includes this header and gets a copy built with its own flags (VEX-encoded for AVX2 and
// AVX-512), and no copy can stand in for another.
#pragma once

#include <smmintrin.h>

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
    return _mm_alignr_epi8(next, v, 2);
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
        const __m128i direction = _mm_set1_epi16(static_cast<std::int16_t>(against));
        for (int k = 0; k < Registers; ++k)
            c[k] = _mm_add_epi16(c[k], _mm_sign_epi16(s[k], direction));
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
        s[Last] = _mm_blend_epi16(s[Last], _mm_srai_epi16(s[Last], 1), NewRule ? 0x60 : 0x08);
        s[Last - 1] = _mm_blend_epi16(s[Last - 1], _mm_srai_epi16(s[Last - 1], 1), 0x80);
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
        const __m128i direction = _mm_set1_epi16(static_cast<std::int16_t>(against));
        c[0] = _mm_add_epi16(c[0], _mm_sign_epi16(s[0], direction));
        c[1] = _mm_add_epi16(c[1], _mm_sign_epi16(s[1], direction));
        newestTap = static_cast<std::int16_t>(newestTap + against * newestStep);

        x[0] = ShiftIn(x[0], x[1]);
        x[1] = _mm_insert_epi16(ShiftIn(x[1], zero), newest, 6);
        newest = SaturateTo16(output);
        input[order + i] = static_cast<std::int16_t>(newest);

        const std::int16_t step = NewRule ? NewRuleStep(output, average) : OldRuleStep(output);
        s[0] = ShiftIn(s[0], s[1]);
        s[1] = ShiftIn(s[1], _mm_cvtsi32_si128(step));
        s[1] = _mm_blend_epi16(s[1], _mm_srai_epi16(s[1], 1), NewRule ? 0x60 : 0x08);
        s[0] = _mm_blend_epi16(s[0], _mm_srai_epi16(s[0], 1), 0x80);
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

// Orders up to 64: whole in registers up to 32, in registers and memory at 64. Longer
// filters are bound by the kernel's loads, not by the chain from output to output, and run
// value by value around the kernel, which measures faster there.
template <typename MemoryKernel>
bool RunOfOrder(NeuralRunState& state, std::int32_t* values, std::int32_t count,
                MemoryKernel memory) {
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
            return false;
    }
}

}  // namespace
}  // namespace ape
