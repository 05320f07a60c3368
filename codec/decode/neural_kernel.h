// The kernels of the NN filter, each with one signature declared here: the dot product and
// tap update of one value (the portable reference _c is in neural_filter.cpp), and a whole run
// of values through a filter whose newest part is kept in registers. The instruction-set variants
// are in x86/, each file built with only its own instruction set; the kernel table chooses.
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

// What a run of values through a filter reads and leaves behind: the taps, the `order` most
// recent outputs (saturated to 16 bits) and adaptation steps, oldest first, the running
// average of the rule of 3980 and the filter's parameters.
struct NeuralRunState {
    std::int16_t* coefficients;
    std::int16_t* input;
    std::int16_t* steps;
    std::int32_t order;
    std::int32_t shift;
    std::int32_t average;
    bool newRule;  // the rule of 3980 and later, else the older one
};

// Runs `count` values through the filter, each replaced by its output, exactly as the filter
// does one value at a time (NeuralFilter::reconstruct). The state's histories must have room
// for `count` more elements after their `order`: the new outputs and steps go there, and the
// window they leave starts `count` elements further on. Returns false, touching nothing, for
// an order it does not serve.
using NeuralRunKernelFn = bool(NeuralRunState& state, std::int32_t* values, std::int32_t count);
using NeuralRunKernel = NeuralRunKernelFn*;

NeuralRunKernelFn NeuralRun_sse2;
NeuralRunKernelFn NeuralRun_sse41;
NeuralRunKernelFn NeuralRun_avx2;
NeuralRunKernelFn NeuralRun_avx512bw;

}  // namespace ape
