// The NN filter kernels with AVX-512BW: thirty-two taps per register, the last sixteen of an
// odd count in a 256-bit register. AVX-512 has no VPSIGNW, so a tap's move is the step
// negated by XOR and subtraction and masked off for a zero residual. Whole runs of filters up
// to order 64 as the other sets run them (neural_runs.h), with this kernel for the part in
// memory; longer ones value by value around it, one pass of 512-bit registers per value.
// Built with AVX-512BW only; chosen by the table. Only unaligned loads and stores: nothing is
// over-aligned.
#include <immintrin.h>

#include "codec/decode/neural_kernel.h"
#include "codec/decode/x86/neural_runs.h"

namespace ape {

namespace {

__m512i Load(const std::int16_t* p) {
    return _mm512_loadu_si512(static_cast<const void*>(p));
}
__m256i Load256(const std::int16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

}  // namespace

std::int32_t NeuralDotAdapt_avx512bw(std::int16_t* coefficients, const std::int16_t* input,
                                     const std::int16_t* steps, std::int32_t order,
                                     std::int32_t residual) {
    const __mmask32 moved = residual != 0 ? 0xFFFFFFFFU : 0U;
    const __m512i negate = _mm512_set1_epi16(residual > 0 ? -1 : 0);
    __m512i sum = _mm512_setzero_si512();
    std::int32_t i = 0;
    for (; i + 32 <= order; i += 32) {
        const __m512i c = Load(coefficients + i);
        sum = _mm512_add_epi32(sum, _mm512_madd_epi16(c, Load(input + i)));
        const __m512i move = _mm512_sub_epi16(_mm512_xor_si512(Load(steps + i), negate), negate);
        _mm512_storeu_si512(static_cast<void*>(coefficients + i),
                            _mm512_mask_add_epi16(c, moved, c, move));
    }
    // The zero-masked extractions: GCC 12 warns about the unmasked ones' undefined filler.
    __m256i rest = _mm256_add_epi32(_mm512_maskz_extracti64x4_epi64(0xFF, sum, 0),
                                    _mm512_maskz_extracti64x4_epi64(0xFF, sum, 1));
    if (i < order) {  // the order is a multiple of 16: at most sixteen taps are left
        const __m256i c = Load256(coefficients + i);
        rest = _mm256_add_epi32(rest, _mm256_madd_epi16(c, Load256(input + i)));
        const __m256i direction = _mm256_set1_epi16(residual > 0 ? -1 : (residual < 0 ? 1 : 0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(coefficients + i),
                            _mm256_add_epi16(c, _mm256_sign_epi16(Load256(steps + i), direction)));
    }
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(rest), _mm256_extracti128_si256(rest, 1));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xB1));
    return _mm_cvtsi128_si32(half);
}

bool NeuralRun_avx512bw(NeuralRunState& state, std::int32_t* values, std::int32_t count) {
    return RunOfOrder(state, values, count, NeuralDotAdapt_avx512bw, false);
}

}  // namespace ape
