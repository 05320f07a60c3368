// The NN filter kernels with AVX2: sixteen taps per register, two registers per pass where
// the order allows, the moves of the taps made by VPSIGNW as in the SSE4.1 kernel. Filters up
// to order 64 run as the SSE4.1 kernel runs them (neural_runs.h: 128-bit registers shift a
// lane faster than 256-bit ones), here VEX-encoded; longer ones two values per pass over the
// taps (neural_wide_pairs.h). Built with AVX2 only; chosen by the table. Only unaligned loads and
// stores: nothing is over-aligned.
#include <immintrin.h>

#include "codec/decode/neural_kernel.h"
#include "codec/decode/x86/neural_runs.h"
#include "codec/decode/x86/neural_wide_pairs.h"

namespace ape {

std::int32_t NeuralDotAdapt_avx2(std::int16_t* coefficients, const std::int16_t* input,
                                 const std::int16_t* steps, std::int32_t order,
                                 std::int32_t residual) {
    const __m256i direction = _mm256_set1_epi16(residual > 0 ? -1 : (residual < 0 ? 1 : 0));
    __m256i sum0 = _mm256_setzero_si256();
    __m256i sum1 = _mm256_setzero_si256();
    std::int32_t i = 0;
    for (; i + 32 <= order; i += 32) {
        const __m256i c0 = Load256(coefficients + i);
        const __m256i c1 = Load256(coefficients + i + 16);
        sum0 = _mm256_add_epi32(sum0, _mm256_madd_epi16(c0, Load256(input + i)));
        sum1 = _mm256_add_epi32(sum1, _mm256_madd_epi16(c1, Load256(input + i + 16)));
        Store256(coefficients + i,
                 _mm256_add_epi16(c0, _mm256_sign_epi16(Load256(steps + i), direction)));
        Store256(coefficients + i + 16,
                 _mm256_add_epi16(c1, _mm256_sign_epi16(Load256(steps + i + 16), direction)));
    }
    if (i < order) {  // the order is a multiple of 16: at most one register is left
        const __m256i c0 = Load256(coefficients + i);
        sum0 = _mm256_add_epi32(sum0, _mm256_madd_epi16(c0, Load256(input + i)));
        Store256(coefficients + i,
                 _mm256_add_epi16(c0, _mm256_sign_epi16(Load256(steps + i), direction)));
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
        WidePairRun<true, Memory256>(state).run(values, count);
    else
        WidePairRun<false, Memory256>(state).run(values, count);
    return true;
}

}  // namespace ape
