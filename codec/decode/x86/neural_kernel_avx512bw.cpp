// The NN filter kernels with AVX-512BW: thirty-two taps per register, the last sixteen of an
// odd count in a 256-bit register. AVX-512 has no VPSIGNW, so a tap's move is the step
// negated by XOR and subtraction and masked off for a zero residual. Whole runs of filters up
// to order 64 as the other sets run them (neural_runs.h), with this kernel for the part in
// memory; longer ones two values per pass of 512-bit registers over the taps
// (neural_wide_pairs.h). Built with AVX-512BW only; chosen by the table. Only unaligned loads
// and stores: nothing is over-aligned.
#include <immintrin.h>

#include "codec/decode/neural_kernel.h"
#include "codec/decode/x86/neural_runs.h"
#include "codec/decode/x86/neural_wide_pairs.h"

namespace ape {

namespace {

__m512i Load(const std::int16_t* p) {
    return _mm512_loadu_si512(static_cast<const void*>(p));
}
void Store(std::int16_t* p, __m512i v) {
    _mm512_storeu_si512(static_cast<void*>(p), v);
}

// A tap's move for `against` (+1, -1 or 0): the step, negated by XOR with `negate` (all ones
// for -1) and subtraction, added only under `moved` (all lanes, none for 0).
struct Move512 {
    explicit Move512(std::int32_t against)
        : negate(_mm512_set1_epi16(against < 0 ? -1 : 0)), moved(against != 0 ? 0xFFFFFFFFU : 0U) {}
    __m512i apply(__m512i taps, __m512i steps) const {
        return _mm512_mask_add_epi16(taps, moved, taps,
                                     _mm512_sub_epi16(_mm512_xor_si512(steps, negate), negate));
    }
    __m512i negate;
    __mmask32 moved;
};

// The shortest filter whose part in memory runs in 512-bit passes.
constexpr std::int32_t WideOrder = 512;

// The 256-bit lanes of a 512-bit sum added together.
__m256i Halves(__m512i sum) {
    // The zero-masked extractions: GCC 12 warns about the unmasked ones' undefined filler.
    return _mm256_add_epi32(_mm512_maskz_extracti64x4_epi64(0xFF, sum, 0),
                            _mm512_maskz_extracti64x4_epi64(0xFF, sum, 1));
}

// The passes over the part in memory of a long filter, thirty-two taps per register and the
// last sixteen of an odd count in a 256-bit one.
struct Memory512 {
    static void pair(std::int16_t* taps, const std::int16_t* input, const std::int16_t* steps,
                     std::int32_t count, std::int32_t againstFirst, std::int32_t againstSecond,
                     __m256i& sumFirst, __m256i& sumSecond) {
        const Move512 first(againstFirst);
        const Move512 second(againstSecond);
        __m512i wideFirst = _mm512_setzero_si512();
        __m512i wideSecond = _mm512_setzero_si512();
        std::int32_t k = 0;
        for (; k + 32 <= count; k += 32) {
            const __m512i c = Load(taps + k);
            wideFirst = _mm512_add_epi32(wideFirst, _mm512_madd_epi16(c, Load(input + k)));
            const __m512i moved = first.apply(c, Load(steps + k));
            wideSecond =
                _mm512_add_epi32(wideSecond, _mm512_madd_epi16(moved, Load(input + k + 1)));
            Store(taps + k, second.apply(moved, Load(steps + k + 1)));
        }
        sumFirst = _mm256_add_epi32(sumFirst, Halves(wideFirst));
        sumSecond = _mm256_add_epi32(sumSecond, Halves(wideSecond));
        if (k < count)
            Memory256::pair(taps + k, input + k, steps + k, count - k, againstFirst, againstSecond,
                            sumFirst, sumSecond);
    }
    static void single(std::int16_t* taps, const std::int16_t* input, const std::int16_t* steps,
                       std::int32_t count, std::int32_t against, __m256i& sum) {
        const Move512 direction(against);
        __m512i wide = _mm512_setzero_si512();
        std::int32_t k = 0;
        for (; k + 32 <= count; k += 32) {
            const __m512i c = Load(taps + k);
            wide = _mm512_add_epi32(wide, _mm512_madd_epi16(c, Load(input + k)));
            Store(taps + k, direction.apply(c, Load(steps + k)));
        }
        sum = _mm256_add_epi32(sum, Halves(wide));
        if (k < count)
            Memory256::single(taps + k, input + k, steps + k, count - k, against, sum);
    }
};

}  // namespace

std::int32_t NeuralDotAdapt_avx512bw(std::int16_t* coefficients, const std::int16_t* input,
                                     const std::int16_t* steps, std::int32_t order,
                                     std::int32_t residual) {
    __m256i sum = _mm256_setzero_si256();
    Memory512::single(coefficients, input, steps, order, AgainstSign(residual), sum);
    return Sum(sum);
}

bool NeuralRun_avx512bw(NeuralRunState& state, std::int32_t* values, std::int32_t count) {
    if (RunOfOrder(state, values, count, NeuralDotAdapt_avx512bw, false))
        return true;
    // A short part in memory is faster in 256-bit passes: the 512-bit sums take an extra
    // step to fold, on the chain from one value to the next, and a part of 240 taps takes a
    // 256-bit pass anyway.
    const bool wide = state.order >= WideOrder;
    if (state.newRule)
        wide ? WidePairRun<true, Memory512>(state).run(values, count)
             : WidePairRun<true, Memory256>(state).run(values, count);
    else
        wide ? WidePairRun<false, Memory512>(state).run(values, count)
             : WidePairRun<false, Memory256>(state).run(values, count);
    return true;
}

}  // namespace ape
