// The NN filter kernels with SSE2: eight taps per register, the products summed in pairs by
// PMADDWD (whose one overflowing case, two products of -32768 squared, wraps like the scalar
// sum), the taps moved by 16-bit wrapping adds; and whole runs (neural_runs.h) with this
// kernel for the part in memory. Built with SSE2 only; chosen by the table.
#include <emmintrin.h>

#include "codec/decode/neural_kernel.h"
#include "codec/decode/x86/neural_runs.h"

namespace ape {

namespace {

__m128i Load(const std::int16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

std::int32_t NeuralDotAdapt_sse2(std::int16_t* coefficients, const std::int16_t* input,
                                 const std::int16_t* steps, std::int32_t order,
                                 std::int32_t residual) {
    // The move of a tap is steps[i], negated for a positive residual ((s ^ -1) - -1 = -s),
    // and nothing for a zero one: no branch on the residual's sign inside the loop.
    const __m128i negate = _mm_set1_epi16(residual > 0 ? -1 : 0);
    const __m128i keep = _mm_set1_epi16(residual != 0 ? -1 : 0);
    __m128i sum0 = _mm_setzero_si128();
    __m128i sum1 = _mm_setzero_si128();
    for (std::int32_t i = 0; i < order; i += 16) {
        const __m128i c0 = Load(coefficients + i);
        const __m128i c1 = Load(coefficients + i + 8);
        sum0 = _mm_add_epi32(sum0, _mm_madd_epi16(c0, Load(input + i)));
        sum1 = _mm_add_epi32(sum1, _mm_madd_epi16(c1, Load(input + i + 8)));
        const __m128i s0 = _mm_and_si128(Load(steps + i), keep);
        const __m128i s1 = _mm_and_si128(Load(steps + i + 8), keep);
        const __m128i m0 = _mm_sub_epi16(_mm_xor_si128(s0, negate), negate);
        const __m128i m1 = _mm_sub_epi16(_mm_xor_si128(s1, negate), negate);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(coefficients + i), _mm_add_epi16(c0, m0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(coefficients + i + 8), _mm_add_epi16(c1, m1));
    }
    __m128i sum = _mm_add_epi32(sum0, sum1);
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return _mm_cvtsi128_si32(sum);
}

bool NeuralRun_sse2(NeuralRunState& state, std::int32_t* values, std::int32_t count) {
    return RunOfOrder(state, values, count, NeuralDotAdapt_sse2, true);
}

}  // namespace ape
