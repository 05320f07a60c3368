// Forward NN filter of the fixture writer: for each value that the decoder's filter must put
// out, the residual that makes it do so, with the decoder's adaptation repeated step by step.
// Which filters a compression level uses is left to the stage encoders.
#pragma once

#include <cstdint>
#include <vector>

namespace fixture {

class NnFilterEncoder {
public:
    NnFilterEncoder(int order, int shift, int version);

    void restart();
    // The residual a for which the decoder's output o = a + prediction equals `target`.
    std::int32_t residualFor(std::int32_t target);

private:
    int m_order;
    int m_shift;
    int m_version;
    std::int32_t m_average = 0;
    std::vector<std::int16_t> m_coefficients;
    // Whole-frame histories (outputs saturated to 16 bits, and adaptation steps), each
    // preceded by `order` zeros, so the newest N are always at the end.
    std::vector<std::int16_t> m_inputs;
    std::vector<std::int16_t> m_steps;
};

}  // namespace fixture
