// The NN-filter stage: the portable dot-product-and-adapt kernel (unrolled by 16, the
// granularity of every filter order) and the per-value bookkeeping around it. Choosing
// instruction-set variants of the kernel is left to a CPU-feature module.
#include "codec/decode/neural_filter.h"

#include <cstring>
#include <new>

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

std::int32_t NeuralDotAdapt_c(std::int16_t* coefficients, const std::int16_t* input,
                              const std::int16_t* steps, std::int32_t order,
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

NeuralFilter::NeuralFilter(std::int32_t order, std::int32_t shift, std::int32_t version)
    : m_order(order > 0 && order % 16 == 0 ? order : 0),
      m_shift(shift),
      m_version(version),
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
    const std::int32_t dot = NeuralDotAdapt_c(m_coefficients, m_inputHistory.oldest(),
                                              m_adaptHistory.oldest(), m_order, residual);
    const std::int32_t rounding = static_cast<std::int32_t>(1U << (m_shift - 1));
    const std::int32_t output = Add32(residual, Add32(dot, rounding) >> m_shift);

    *m_inputHistory.slot() = Saturate16(output);

    // Each step enters at full size against the output's sign and is halved as it ages.
    std::int16_t* step = m_adaptHistory.slot();
    if (m_version >= 3980) {
        // Magnitude in 64 bits: the output may be any 32-bit value on damaged data.
        const std::int64_t magnitude = output < 0 ? -static_cast<std::int64_t>(output) : output;
        const std::int64_t average = m_average;
        std::int16_t size;
        if (magnitude > 3 * average)
            size = 32;
        else if (magnitude > (4 * average) / 3)
            size = 16;
        else if (magnitude > 0)
            size = 8;
        else
            size = 0;
        step[0] = static_cast<std::int16_t>(output > 0 ? -size : size);
        m_average = static_cast<std::int32_t>(average + (magnitude - average) / 16);
        halve(step[-1]);
        halve(step[-2]);
        halve(step[-8]);
    } else {
        step[0] = static_cast<std::int16_t>(output > 0 ? -4 : (output < 0 ? 4 : 0));
        halve(step[-4]);
        halve(step[-8]);
    }

    m_inputHistory.advance();
    m_adaptHistory.advance();
    return output;
}

}  // namespace ape
