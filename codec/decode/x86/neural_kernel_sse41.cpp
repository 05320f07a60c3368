// The NN filter kernels with SSE4.1 (and the SSSE3 below it): the dot product and tap update
// as the SSE2 kernel, but PSIGNW turns each step into the tap's move (negated, kept or
// zeroed by the residual's sign) in one instruction; and whole runs of values
// (neural_runs.h). Built with SSE4.1 only; chosen by the table.
#include <smmintrin.h>

#include "codec/decode/neural_kernel.h"
#include "codec/decode/x86/neural_runs.h"

namespace ape {

namespace {

__m128i Load(const std::int16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

std::int32_t NeuralDotAdapt_sse41(std::int16_t* coefficients, const std::int16_t* input,
                                  const std::int16_t* steps, std::int32_t order,
                                  std::int32_t residual) {
    // PSIGNW by -sgn(residual): the step negated for a positive residual, kept for a
    // negative one, zeroed for 0. Negating -32768 wraps to itself, as 16-bit arithmetic does.
    const __m128i direction = _mm_set1_epi16(residual > 0 ? -1 : (residual < 0 ? 1 : 0));
    __m128i sum0 = _mm_setzero_si128();
    __m128i sum1 = _mm_setzero_si128();
    for (std::int32_t i = 0; i < order; i += 16) {
        const __m128i c0 = Load(coefficients + i);
        const __m128i c1 = Load(coefficients + i + 8);
        sum0 = _mm_add_epi32(sum0, _mm_madd_epi16(c0, Load(input + i)));
        sum1 = _mm_add_epi32(sum1, _mm_madd_epi16(c1, Load(input + i + 8)));
        const __m128i m0 = _mm_sign_epi16(Load(steps + i), direction);
        const __m128i m1 = _mm_sign_epi16(Load(steps + i + 8), direction);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(coefficients + i), _mm_add_epi16(c0, m0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(coefficients + i + 8), _mm_add_epi16(c1, m1));
    }
    __m128i sum = _mm_add_epi32(sum0, sum1);
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return _mm_cvtsi128_si32(sum);
}

bool NeuralRun_sse41(NeuralRunState& state, std::int32_t* values, std::int32_t count) {
    return RunOfOrder(state, values, count, NeuralDotAdapt_sse41, true);
}

}  // namespace ape
