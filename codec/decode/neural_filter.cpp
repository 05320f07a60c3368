// The NN-filter stage: the portable dot-product-and-adapt kernel (unrolled by 16, the
// granularity of every filter order) and the per-value bookkeeping around whichever kernel
// the table chose. The instruction-set variants of the kernel live in x86/.
#include "codec/decode/neural_filter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/decode/decode_kernels.h"
#include "codec/decode/neural_step.h"
#include "codec/decode/wrap_arith.h"

namespace ape {

namespace {

// Halves an adaptation step as it ages (arithmetic shift of a 16-bit value).
inline void halve(std::int16_t& step) {
    step = static_cast<std::int16_t>(step >> 1);
}

std::int32_t DotOnly(const std::int16_t* c, const std::int16_t* x, std::int32_t order) {
    // Products of two 16-bit values fit in 32 bits; only the sum wraps.
    std::uint32_t sum = 0;
    for (std::int32_t i = 0; i < order; i += 16) {
        std::uint32_t part = 0;
        for (std::int32_t k = 0; k < 16; ++k)
            part += static_cast<std::uint32_t>(static_cast<std::int32_t>(c[i + k]) * x[i + k]);
        sum += part;
    }
    return static_cast<std::int32_t>(sum);
}

}  // namespace

// The arrays do not overlap (the kernel's contract), which lets the compiler vectorise the
// tap update of this portable form too.
std::int32_t NeuralDotAdapt_c(std::int16_t* __restrict coefficients,
                              const std::int16_t* __restrict input,
                              const std::int16_t* __restrict steps, std::int32_t order,
                              std::int32_t residual) {
    const std::int32_t dot = DotOnly(coefficients, input, order);
    if (residual > 0) {
        for (std::int32_t i = 0; i < order; i += 16)
            for (std::int32_t k = 0; k < 16; ++k)
                coefficients[i + k] = WrapSub16(coefficients[i + k], steps[i + k]);
    } else if (residual < 0) {
        for (std::int32_t i = 0; i < order; i += 16)
            for (std::int32_t k = 0; k < 16; ++k)
                coefficients[i + k] = WrapAdd16(coefficients[i + k], steps[i + k]);
    }
    return dot;
}

NeuralFilter::NeuralFilter(std::int32_t order, std::int32_t shift, std::int32_t version,
                           const DecodeKernels* kernels)
    : m_order(order > 0 && order % 16 == 0 ? order : 0),
      m_shift(shift),
      m_version(version),
      m_kernel((kernels != nullptr ? *kernels : ActiveKernels()).neuralDotAdapt),
      m_run((kernels != nullptr ? *kernels : ActiveKernels()).neuralRun),
      m_inputHistory(m_order, Window),
      m_adaptHistory(m_order, Window) {
    if (m_order > 0 && shift >= 1 && shift <= 30)
        m_coefficients = new (std::nothrow) std::int16_t[static_cast<std::size_t>(m_order)]();
    m_inputHistory.reset();
    m_adaptHistory.reset();
}

NeuralFilter::~NeuralFilter() {
    delete[] m_coefficients;
}

bool NeuralFilter::valid() const {
    return m_coefficients != nullptr && m_inputHistory.valid() && m_adaptHistory.valid();
}

void NeuralFilter::restart() {
    if (m_coefficients != nullptr)
        std::memset(m_coefficients, 0, sizeof(std::int16_t) * static_cast<std::size_t>(m_order));
    m_inputHistory.reset();
    m_adaptHistory.reset();
    m_average = 0;
}

std::int32_t NeuralFilter::reconstruct(std::int32_t residual) {
    reconstructRun(&residual, 1);
    return residual;
}

void NeuralFilter::reconstructRun(std::int32_t* values, std::int32_t count) {
    if (count <= 0)
        return;
    // Where a kernel runs whole stretches of values, it runs each stretch between two moves
    // of the histories to the front.
    if (m_run != nullptr) {
        while (count > 0) {
            const std::int32_t n = std::min(count, m_inputHistory.room());
            NeuralRunState state{m_coefficients,
                                 m_inputHistory.slot() - m_order,
                                 m_adaptHistory.slot() - m_order,
                                 m_order,
                                 m_shift,
                                 m_average,
                                 m_version >= 3980};
            if (!m_run(state, values, n))
                break;
            m_average = state.average;
            m_inputHistory.advanceBy(n);
            m_adaptHistory.advanceBy(n);
            values += n;
            count -= n;
        }
        if (count == 0)
            return;
    }
    // The portable kernel is called directly, so that the compiler can inline it.
    const auto portable = [](std::int16_t* c, const std::int16_t* x, const std::int16_t* s,
                             std::int32_t order, std::int32_t residual) {
        return NeuralDotAdapt_c(c, x, s, order, residual);
    };
    if (m_kernel == &NeuralDotAdapt_c) {
        if (m_version >= 3980)
            run<true>(values, count, portable);
        else
            run<false>(values, count, portable);
    } else {
        if (m_version >= 3980)
            run<true>(values, count, m_kernel);
        else
            run<false>(values, count, m_kernel);
    }
}

// The values between two moves of the histories run on plain pointers; both histories have
// the same length and window, so they move together.
template <bool NewRule, typename Kernel>
void NeuralFilter::run(std::int32_t* values, std::int32_t count, Kernel kernel) {
    std::int16_t* const coefficients = m_coefficients;
    const std::int32_t order = m_order;
    const std::int32_t shift = m_shift;
    const std::int32_t rounding = static_cast<std::int32_t>(1U << (shift - 1));
    std::int32_t average = m_average;
    while (count > 0) {
        const std::int32_t n = std::min(count, m_inputHistory.room());
        std::int16_t* input = m_inputHistory.slot();
        std::int16_t* step = m_adaptHistory.slot();
        for (std::int32_t i = 0; i < n; ++i, ++input, ++step) {
            const std::int32_t residual = values[i];
            const std::int32_t dot =
                kernel(coefficients, input - order, step - order, order, residual);
            const std::int32_t output = Add32(residual, Add32(dot, rounding) >> shift);
            values[i] = output;
            input[0] = Saturate16(output);

            // Each step enters at full size against the output's sign and is halved as it
            // ages.
            if constexpr (NewRule) {
                step[0] = NewRuleStep(output, average);
                halve(step[-1]);
                halve(step[-2]);
                halve(step[-8]);
            } else {
                step[0] = OldRuleStep(output);
                halve(step[-4]);
                halve(step[-8]);
            }
        }
        m_inputHistory.advanceBy(n);
        m_adaptHistory.advanceBy(n);
        values += n;
        count -= n;
    }
    m_average = average;
}

}  // namespace ape
