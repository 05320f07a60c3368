// One adaptive NN-filter stage: predicts the next value from the last `order` outputs with
// 16-bit taps, adds the prediction to the residual and adapts the taps by the residual's sign.
// Which filters run in which order for a compression level is the stage predictors' concern.
#pragma once

#include <cstdint>

#include "codec/codec_types.h"
#include "codec/decode/history_window.h"
#include "codec/decode/neural_kernel.h"

namespace ape {

struct DecodeKernels;

class NeuralFilter {
public:
    // Window of the two histories: the tail moves to the front once per this many values.
    static constexpr std::int32_t Window = 512;

    // order must be a positive multiple of 16; otherwise, or when memory runs out, the
    // filter is not valid() and must not be used. The taps are set by restart(). The
    // kernels are those of the active CPU level unless a table is given.
    NeuralFilter(std::int32_t order, std::int32_t shift, std::int32_t version,
                 const DecodeKernels* kernels = nullptr);
    ~NeuralFilter();
    NeuralFilter(const NeuralFilter&) = delete;
    NeuralFilter& operator=(const NeuralFilter&) = delete;

    bool valid() const;
    // Zero taps, histories and average: the state at the start of every frame.
    void restart();
    // One output per residual.
    std::int32_t reconstruct(std::int32_t residual);
    // reconstruct() of each of `count` values in turn, each replaced by its output.
    void reconstructRun(std::int32_t* values, std::int32_t count);

    std::int32_t order() const { return m_order; }
    const std::int16_t* coefficients() const { return m_coefficients; }

private:
    template <bool NewRule, typename Kernel>
    void run(std::int32_t* values, std::int32_t count, Kernel kernel);

    std::int32_t m_order;
    std::int32_t m_shift;
    std::int32_t m_version;
    NeuralKernel m_kernel;
    NeuralRunKernel m_run;       // null: values run one by one around m_kernel
    std::int32_t m_average = 0;  // running magnitude of recent outputs (rule of 3980 on)
    HistoryWindow<std::int16_t> m_inputHistory;  // past outputs, saturated to 16 bits
    HistoryWindow<std::int16_t> m_adaptHistory;  // past adaptation steps
    std::int16_t* m_coefficients = nullptr;      // oldest history element pairs with tap 0
};

}  // namespace ape
