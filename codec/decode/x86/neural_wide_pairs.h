// The runs of long NN filters (beyond order 64) two values per pass over the taps, for the
// instruction sets with 256-bit registers: the newest sixteen taps, outputs and steps in
// registers, the passes over the rest at the width of the including file's kernel. Internal
// linkage, as neural_runs.h: each including file gets a copy built with its own flags.
#pragma once

#include <immintrin.h>

#include "codec/decode/neural_kernel.h"
#include "codec/decode/x86/neural_runs.h"

namespace ape {
namespace {

inline __m256i Load256(const std::int16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store256(std::int16_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

inline std::int32_t Sum(__m256i v) {
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xB1));
    return _mm_cvtsi128_si32(half);
}

// Lanes 1..15 of `v` moved down by one, lane 0 of `next` (16-bit lanes) into lane 15.
inline __m256i ShiftIn256(__m256i v, __m256i next) {
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(v, next, 0x21), v, 2);
}

// A 16-bit lane mask of the lanes whose bits are set in `lanes` (lane 0 the oldest).
inline __m256i Lanes(unsigned lanes) {
    std::int16_t mask[16] = {};
    for (int i = 0; i < 16; ++i) mask[i] = (lanes >> i) & 1U ? -1 : 0;
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask));
}

// The passes over the part in memory of a long filter (`count` taps, a multiple of 16), sixteen
// taps per register.
struct Memory256 {
    static void pair(std::int16_t* taps, const std::int16_t* input, const std::int16_t* steps,
                     std::int32_t count, std::int32_t againstFirst, std::int32_t againstSecond,
                     __m256i& sumFirst, __m256i& sumSecond) {
        const __m256i first = _mm256_set1_epi16(static_cast<std::int16_t>(againstFirst));
        const __m256i second = _mm256_set1_epi16(static_cast<std::int16_t>(againstSecond));
        for (std::int32_t k = 0; k < count; k += 16) {
            const __m256i c = Load256(taps + k);
            sumFirst = _mm256_add_epi32(sumFirst, _mm256_madd_epi16(c, Load256(input + k)));
            const __m256i moved = _mm256_add_epi16(c, _mm256_sign_epi16(Load256(steps + k), first));
            sumSecond =
                _mm256_add_epi32(sumSecond, _mm256_madd_epi16(moved, Load256(input + k + 1)));
            Store256(taps + k,
                     _mm256_add_epi16(moved, _mm256_sign_epi16(Load256(steps + k + 1), second)));
        }
    }
    static void single(std::int16_t* taps, const std::int16_t* input, const std::int16_t* steps,
                       std::int32_t count, std::int32_t against, __m256i& sum) {
        const __m256i direction = _mm256_set1_epi16(static_cast<std::int16_t>(against));
        for (std::int32_t k = 0; k < count; k += 16) {
            const __m256i c = Load256(taps + k);
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(c, Load256(input + k)));
            Store256(taps + k,
                     _mm256_add_epi16(c, _mm256_sign_epi16(Load256(steps + k), direction)));
        }
    }
};

// A long filter, two values per pass over its taps: each tap is loaded and stored once for
// both, with the first value's move applied between the two products (the second value's
// history is the first's moved on by one element, and its directions are known from its
// residual). The newest 16 outputs, steps and taps stay in a 256-bit register each, as in the
// runs of neural_runs.h, so that no value just stored is loaded back: outputs are stored at
// once, steps once final (age 8), and memory is read only from age 16 on. `Memory` makes the
// passes over the part in memory (the `count` = order - 16 oldest taps) at its own width:
//   Memory::pair(taps, input, steps, count, againstFirst, againstSecond, sumFirst, sumSecond)
//   Memory::single(taps, input, steps, count, against, sum)
// adding the products to the 32-bit lanes of the sums and moving the taps, `against` being the
// sign of each value's move (+1, -1 or 0).
template <bool NewRule, typename Memory>
class WidePairRun {
public:
    explicit WidePairRun(NeuralRunState& state)
        : m_state(state),
          m_inMemory(state.order - 16),
          m_rounding(static_cast<std::int32_t>(1U << (state.shift - 1))),
          m_average(state.average),
          m_halved(NewRule ? Lanes((1U << 14) | (1U << 13) | (1U << 7))
                           : Lanes((1U << 11) | (1U << 7))) {
        m_tailTaps = Load256(state.coefficients + m_inMemory);
        m_tailInput = Load256(state.input + m_inMemory);
        m_tailSteps = Load256(state.steps + m_inMemory);
    }

    void run(std::int32_t* values, std::int32_t count) {
        std::int32_t i = 0;
        for (; i + 2 <= count; i += 2) pair(values, i);
        if (i < count)
            single(values, i);
        Store256(m_state.coefficients + m_inMemory, m_tailTaps);
        Store256(m_state.input + count + m_inMemory, m_tailInput);
        Store256(m_state.steps + count + m_inMemory, m_tailSteps);
        m_state.average = m_average;
    }

private:
    // Values i and i + 1.
    void pair(std::int32_t* values, std::int32_t i) {
        const std::int32_t againstFirst = AgainstSign(values[i]);
        const std::int32_t againstSecond = AgainstSign(values[i + 1]);
        __m256i sumFirst = _mm256_setzero_si256();
        __m256i sumSecond = _mm256_setzero_si256();
        Memory::pair(m_state.coefficients, m_state.input + i, m_state.steps + i, m_inMemory,
                     againstFirst, againstSecond, sumFirst, sumSecond);
        finish(values, i, sumFirst, Direction(againstFirst));
        finish(values, i + 1, sumSecond, Direction(againstSecond));
    }

    // Value i alone (the last of an odd count).
    void single(std::int32_t* values, std::int32_t i) {
        const std::int32_t against = AgainstSign(values[i]);
        __m256i sum = _mm256_setzero_si256();
        Memory::single(m_state.coefficients, m_state.input + i, m_state.steps + i, m_inMemory,
                       against, sum);
        finish(values, i, sum, Direction(against));
    }

    static __m256i Direction(std::int32_t against) {
        return _mm256_set1_epi16(static_cast<std::int16_t>(against));
    }

    // The newest 16 taps of value i, its output, and the histories moved on by one.
    void finish(std::int32_t* values, std::int32_t i, __m256i sum, __m256i direction) {
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(m_tailTaps, m_tailInput));
        const std::int32_t output =
            WrapAdd(values[i], WrapAdd(Sum(sum), m_rounding) >> m_state.shift);
        values[i] = output;
        m_tailTaps = _mm256_add_epi16(m_tailTaps, _mm256_sign_epi16(m_tailSteps, direction));

        const std::int16_t saturated = SaturateTo16(output);
        m_state.input[m_state.order + i] = saturated;
        m_tailInput = ShiftIn256(m_tailInput, _mm256_set1_epi16(saturated));

        const std::int16_t step = NewRule ? NewRuleStep(output, m_average) : OldRuleStep(output);
        m_tailSteps = ShiftIn256(m_tailSteps, _mm256_set1_epi16(step));
        m_tailSteps = _mm256_blendv_epi8(m_tailSteps, _mm256_srai_epi16(m_tailSteps, 1), m_halved);
        // The step of age 8 (lane 7) has had its last halving.
        m_state.steps[m_state.order + i - 8] =
            static_cast<std::int16_t>(_mm_extract_epi16(_mm256_castsi256_si128(m_tailSteps), 7));
    }

    NeuralRunState& m_state;
    const std::int32_t m_inMemory;
    const std::int32_t m_rounding;
    std::int32_t m_average;
    const __m256i m_halved;
    __m256i m_tailTaps;
    __m256i m_tailInput;
    __m256i m_tailSteps;
};

}  // namespace
}  // namespace ape
