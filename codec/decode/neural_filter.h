// One adaptive NN-filter stage: predicts the next value from the last `order` outputs with
// 16-bit taps, adds the prediction to the residual and adapts the taps by the residual's sign.
// Which filters run in which order for a compression level is the stage predictors' concern.
#pragma once

#include <cstdint>

#include "codec/codec_types.h"
#include "codec/decode/history_window.h"

namespace ape {

// The filter kernel: returns the 32-bit wrapping sum of coefficients[i] * input[i] over
// i < order (order a positive multiple of 16), computed with the coefficients as they were
// on entry, and then moves each coefficient by steps[i] (16-bit wrapping): up when the
// residual is negative, down when it is positive, not at all when it is 0. The portable
// version is here; instruction-set variants keep this signature and these results.
using NeuralKernel = std::int32_t (*)(std::int16_t* coefficients, const std::int16_t* input,
                                      const std::int16_t* steps, std::int32_t order,
                                      std::int32_t residual);
std::int32_t NeuralDotAdapt_c(std::int16_t* coefficients, const std::int16_t* input,
                              const std::int16_t* steps, std::int32_t order, std::int32_t residual);

class NeuralFilter {
public:
    // Window of the two histories: the tail moves to the front once per this many values.
    static constexpr std::int32_t Window = 512;

    // order must be a positive multiple of 16; otherwise, or when memory runs out, the
    // filter is not valid() and must not be used. The taps are set by restart().
    NeuralFilter(std::int32_t order, std::int32_t shift, std::int32_t version);
    ~NeuralFilter();
    NeuralFilter(const NeuralFilter&) = delete;
    NeuralFilter& operator=(const NeuralFilter&) = delete;

    bool valid() const;
    // Zero taps, histories and average: the state at the start of every frame.
    void restart();
    // One output per residual.
    std::int32_t reconstruct(std::int32_t residual);

    std::int32_t order() const { return m_order; }
    const std::int16_t* coefficients() const { return m_coefficients; }

private:
    std::int32_t m_order;
    std::int32_t m_shift;
    std::int32_t m_version;
    std::int32_t m_average = 0;  // running magnitude of recent outputs (rule of 3980 on)
    HistoryWindow<std::int16_t> m_inputHistory;  // past outputs, saturated to 16 bits
    HistoryWindow<std::int16_t> m_adaptHistory;  // past adaptation steps
    std::int16_t* m_coefficients = nullptr;      // oldest history element pairs with tap 0
};

}  // namespace ape
