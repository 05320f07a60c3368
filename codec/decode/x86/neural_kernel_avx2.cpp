// The NN filter kernels with AVX2: sixteen taps per register, two registers per pass where
// the order allows, the moves of the taps made by VPSIGNW as in the SSE4.1 kernel. Filters up
// to order 64 run as the SSE4.1 kernel runs them (neural_runs.h: 128-bit registers shift a
// lane faster than 256-bit ones), here VEX-encoded; longer ones two values per pass over the
// taps (below). Built with AVX2 only; chosen by the table. Only unaligned loads and stores:
// nothing is over-aligned.
#include <immintrin.h>

#include "codec/decode/neural_kernel.h"
#include "codec/decode/x86/neural_runs.h"

namespace ape {

namespace {

__m256i Load(const std::int16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
void Store(std::int16_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

std::int32_t Sum(__m256i v) {
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xB1));
    return _mm_cvtsi128_si32(half);
}

// Lanes 1..15 of `v` moved down by one, lane 0 of `next` (16-bit lanes) into lane 15.
__m256i ShiftIn256(__m256i v, __m256i next) {
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(v, next, 0x21), v, 2);
}

// A 16-bit lane mask of the lanes whose bits are set in `lanes` (lane 0 the oldest).
__m256i Lanes(unsigned lanes) {
    std::int16_t mask[16] = {};
    for (int i = 0; i < 16; ++i) mask[i] = (lanes >> i) & 1U ? -1 : 0;
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask));
}

// A long filter, two values per pass over its taps: each tap is loaded and stored once for
// both, with the first value's move applied between the two products (the second value's
// history is the first's moved on by one element, and its directions are known from its
// residual). The newest 16 outputs, steps and taps stay in registers, as in the runs of
// neural_runs.h, so that no value just stored is loaded back: outputs are stored at once,
// steps once final (age 8), and memory is read only from age 16 on.
template <bool NewRule>
class WidePairRun {
public:
    explicit WidePairRun(NeuralRunState& state)
        : m_state(state),
          m_inMemory(state.order - 16),
          m_rounding(static_cast<std::int32_t>(1U << (state.shift - 1))),
          m_average(state.average),
          m_halved(NewRule ? Lanes((1U << 14) | (1U << 13) | (1U << 7))
                           : Lanes((1U << 11) | (1U << 7))) {
        m_tailTaps = Load(state.coefficients + m_inMemory);
        m_tailInput = Load(state.input + m_inMemory);
        m_tailSteps = Load(state.steps + m_inMemory);
    }

    void run(std::int32_t* values, std::int32_t count) {
        std::int32_t i = 0;
        for (; i + 2 <= count; i += 2) pair(values, i);
        if (i < count)
            single(values, i);
        Store(m_state.coefficients + m_inMemory, m_tailTaps);
        Store(m_state.input + count + m_inMemory, m_tailInput);
        Store(m_state.steps + count + m_inMemory, m_tailSteps);
        m_state.average = m_average;
    }

private:
    // Values i and i + 1.
    void pair(std::int32_t* values, std::int32_t i) {
        const std::int32_t againstFirst = AgainstSign(values[i]);
        const std::int32_t againstSecond = AgainstSign(values[i + 1]);
        const __m256i first = _mm256_set1_epi16(static_cast<std::int16_t>(againstFirst));
        const __m256i second = _mm256_set1_epi16(static_cast<std::int16_t>(againstSecond));
        std::int16_t* const taps = m_state.coefficients;
        const std::int16_t* const input = m_state.input + i;
        const std::int16_t* const steps = m_state.steps + i;
        __m256i sumFirst = _mm256_setzero_si256();
        __m256i sumSecond = _mm256_setzero_si256();
        for (std::int32_t k = 0; k < m_inMemory; k += 16) {
            const __m256i c = Load(taps + k);
            sumFirst = _mm256_add_epi32(sumFirst, _mm256_madd_epi16(c, Load(input + k)));
            const __m256i moved = _mm256_add_epi16(c, _mm256_sign_epi16(Load(steps + k), first));
            sumSecond = _mm256_add_epi32(sumSecond, _mm256_madd_epi16(moved, Load(input + k + 1)));
            Store(taps + k,
                  _mm256_add_epi16(moved, _mm256_sign_epi16(Load(steps + k + 1), second)));
        }
        finish(values, i, sumFirst, first);
        finish(values, i + 1, sumSecond, second);
    }

    // Value i alone (the last of an odd count).
    void single(std::int32_t* values, std::int32_t i) {
        const std::int32_t against = AgainstSign(values[i]);
        const __m256i direction = _mm256_set1_epi16(static_cast<std::int16_t>(against));
        std::int16_t* const taps = m_state.coefficients;
        const std::int16_t* const input = m_state.input + i;
        const std::int16_t* const steps = m_state.steps + i;
        __m256i sum = _mm256_setzero_si256();
        for (std::int32_t k = 0; k < m_inMemory; k += 16) {
            const __m256i c = Load(taps + k);
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(c, Load(input + k)));
            Store(taps + k, _mm256_add_epi16(c, _mm256_sign_epi16(Load(steps + k), direction)));
        }
        finish(values, i, sum, direction);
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

std::int32_t NeuralDotAdapt_avx2(std::int16_t* coefficients, const std::int16_t* input,
                                 const std::int16_t* steps, std::int32_t order,
                                 std::int32_t residual) {
    const __m256i direction = _mm256_set1_epi16(residual > 0 ? -1 : (residual < 0 ? 1 : 0));
    __m256i sum0 = _mm256_setzero_si256();
    __m256i sum1 = _mm256_setzero_si256();
    std::int32_t i = 0;
    for (; i + 32 <= order; i += 32) {
        const __m256i c0 = Load(coefficients + i);
        const __m256i c1 = Load(coefficients + i + 16);
        sum0 = _mm256_add_epi32(sum0, _mm256_madd_epi16(c0, Load(input + i)));
        sum1 = _mm256_add_epi32(sum1, _mm256_madd_epi16(c1, Load(input + i + 16)));
        Store(coefficients + i,
              _mm256_add_epi16(c0, _mm256_sign_epi16(Load(steps + i), direction)));
        Store(coefficients + i + 16,
              _mm256_add_epi16(c1, _mm256_sign_epi16(Load(steps + i + 16), direction)));
    }
    if (i < order) {  // the order is a multiple of 16: at most one register is left
        const __m256i c0 = Load(coefficients + i);
        sum0 = _mm256_add_epi32(sum0, _mm256_madd_epi16(c0, Load(input + i)));
        Store(coefficients + i,
              _mm256_add_epi16(c0, _mm256_sign_epi16(Load(steps + i), direction)));
    }
    const __m256i sum = _mm256_add_epi32(sum0, sum1);
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xB1));
    return _mm_cvtsi128_si32(half);
}

bool NeuralRun_avx2(NeuralRunState& state, std::int32_t* values, std::int32_t count) {
    if (RunOfOrder(state, values, count, NeuralDotAdapt_avx2, false))
        return true;
    if (state.newRule)
        WidePairRun<true>(state).run(values, count);
    else
        WidePairRun<false>(state).run(values, count);
    return true;
}

}  // namespace ape
