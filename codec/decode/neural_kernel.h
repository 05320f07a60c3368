// The one signature of the NN filter's kernel and the names of its variants: the portable
// reference (_c, in neural_filter.cpp) and one per instruction set (x86/, each file built
// with only its own instruction set). Which variant runs is the kernel table's choice.
#pragma once

#include <cstdint>

namespace ape {

// Returns the 32-bit wrapping sum of coefficients[i] * input[i] over i < order (order a
// positive multiple of 16), computed with the coefficients as they were on entry, and then
// moves each coefficient by steps[i] (16-bit wrapping): up when the residual is negative,
// down when it is positive, not at all when it is 0. The three arrays must not overlap.
using NeuralKernelFn = std::int32_t(std::int16_t* coefficients, const std::int16_t* input,
                                    const std::int16_t* steps, std::int32_t order,
                                    std::int32_t residual);
using NeuralKernel = NeuralKernelFn*;

NeuralKernelFn NeuralDotAdapt_c;
NeuralKernelFn NeuralDotAdapt_sse2;
NeuralKernelFn NeuralDotAdapt_sse41;
NeuralKernelFn NeuralDotAdapt_avx2;
NeuralKernelFn NeuralDotAdapt_avx512bw;

}  // namespace ape
