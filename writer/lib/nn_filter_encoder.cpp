// Forward NN filter of the fixture writer. The prediction depends only on past outputs, so
// the encoder knows it before the residual: residual = target - prediction, and then the
// same sign-sign adaptation as the decoder's, driven by that residual and that output.
#include "writer/lib/nn_filter_encoder.h"

#include <cstdlib>
#include <stdexcept>

#include "writer/lib/wrap_math.h"

namespace fixture {

// Turns wanted outputs into residuals one at a time. Calls must follow stream order, because
// residualFor predicts from weights and clamped past outputs, then shifts the weights by the
// residual's sign and appends the new output and its step for later calls. restart zeroes all of
// that state.
NnFilterEncoder::NnFilterEncoder(int order, int shift, int version)
    : m_order(order), m_shift(shift), m_version(version) {
    // An order of at least 16 keeps the look-back of eight steps inside the leading zeros on the
    // first call; a shift of 0 would break the rounding term.
    if (order <= 0 || order % 16 != 0 || shift <= 0 || shift > 30)
        throw std::invalid_argument("NN filter: bad order or shift");
    restart();
}

void NnFilterEncoder::restart() {
    m_coefficients.assign(static_cast<std::size_t>(m_order), 0);
    m_inputs.assign(static_cast<std::size_t>(m_order), 0);
    m_steps.assign(static_cast<std::size_t>(m_order), 0);
    m_average = 0;
}

std::int32_t NnFilterEncoder::residualFor(std::int32_t target) {
    const std::size_t n = static_cast<std::size_t>(m_order);
    const std::size_t current = m_inputs.size();
    const std::int16_t* history = m_inputs.data() + (current - n);
    const std::int16_t* steps = m_steps.data() + (current - n);
    std::int16_t* taps = m_coefficients.data();

    std::uint32_t dot = 0;
    for (std::size_t i = 0; i < n; ++i)
        dot += static_cast<std::uint32_t>(static_cast<std::int32_t>(taps[i]) * history[i]);
    const std::int32_t rounded = static_cast<std::int32_t>(dot + (1U << (m_shift - 1)));
    const std::int32_t prediction = Sar32(rounded, m_shift);
    const std::int32_t residual = Sub32(target, prediction);

    // Steps carry the opposite sign of their output, so subtracting them after a positive residual
    // raises the weights of positive history and lifts later predictions.
    if (residual < 0) {
        for (std::size_t i = 0; i < n; ++i) taps[i] = Add16(taps[i], steps[i]);
    } else if (residual > 0) {
        for (std::size_t i = 0; i < n; ++i) taps[i] = Sub16(taps[i], steps[i]);
    }

    const std::int32_t o = target;
    m_inputs.push_back(static_cast<std::int16_t>(o > 32767 ? 32767 : (o < -32768 ? -32768 : o)));

    const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(o));
    std::int16_t step = 0;
    if (m_version >= 3980) {
        const std::int64_t a = m_average;
        // With an average of 300, a magnitude of 1000 gives 32, 500 gives 16 and 400 gives 8. The
        // old average is used; it is updated only afterwards.
        int size = 0;
        if (magnitude > 3 * a)
            size = 32;
        else if (magnitude > (4 * a) / 3)
            size = 16;
        else if (magnitude > 0)
            size = 8;
        step = static_cast<std::int16_t>(o > 0 ? -size : (o < 0 ? size : 0));
        m_average = static_cast<std::int32_t>(static_cast<std::uint32_t>(
            static_cast<std::int64_t>(m_average) + (magnitude - a) / 16));
        m_steps.push_back(step);
        const std::size_t m = m_steps.size() - 1;
        // Steps fade with age: 32 becomes 16 after one more value, 8 after two and 4 after eight.
        m_steps[m - 1] = static_cast<std::int16_t>(m_steps[m - 1] >> 1);
        m_steps[m - 2] = static_cast<std::int16_t>(m_steps[m - 2] >> 1);
        m_steps[m - 8] = static_cast<std::int16_t>(m_steps[m - 8] >> 1);
    } else {
        step = static_cast<std::int16_t>(o > 0 ? -4 : (o < 0 ? 4 : 0));
        m_steps.push_back(step);
        const std::size_t m = m_steps.size() - 1;
        // Here a step of 4 drops to 2 after four more values and to 1 after eight.
        m_steps[m - 4] = static_cast<std::int16_t>(m_steps[m - 4] >> 1);
        m_steps[m - 8] = static_cast<std::int16_t>(m_steps[m - 8] >> 1);
    }
    return residual;
}

}  // namespace fixture
