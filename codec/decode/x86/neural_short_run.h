// A whole run of values through an NN filter of order 16 or 32 in 128-bit registers: taps,
// output history and steps stay in registers from the first value to the last. The newest
// output is kept out of the vector product and multiplied by its tap as a scalar, with that
// tap kept as a scalar too: the chain from one output to the next is then a few scalar
// instructions, while the vector work runs on values at least one step older.
//
// Only SSE4.1 intrinsics (and the SSSE3 below them). The functions have internal linkage:
// the SSE4.1 file and the AVX2 file each include this header and get a copy built with their
// own instruction set (the AVX2 one VEX-encoded), and neither copy can stand in for the other.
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
        const std::int32_t dot =
            WrapAdd(_mm_cvtsi128_si32(products), WrapMul(newestTap, newest));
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

    x[Last] = _mm_insert_epi16(x[Last], newest, 7);
    for (int k = 0; k < Registers; ++k) {
        ShortStore(state.coefficients + 8 * k, c[k]);
        ShortStore(state.input + 8 * k, x[k]);
        ShortStore(state.steps + 8 * k, s[k]);
    }
    state.average = average;
}

inline bool ShortRunOfOrder(NeuralRunState& state, std::int32_t* values, std::int32_t count) {
    if (state.order == 16) {
        if (state.newRule)
            ShortRun<2, true>(state, values, count);
        else
            ShortRun<2, false>(state, values, count);
        return true;
    }
    if (state.order == 32) {
        if (state.newRule)
            ShortRun<4, true>(state, values, count);
        else
            ShortRun<4, false>(state, values, count);
        return true;
    }
    return false;
}

}  // namespace
}  // namespace ape
