// The adaptation step that an NN filter's output enters its step history with, by either
// rule, shared by the portable filter and the instruction-set kernels that run whole filters.
// The functions are static: every file that includes this header (each built with its own
// instruction set) gets a copy of its own, so no copy built for one set can serve another.
#pragma once

#include <cstdint>

namespace ape {

// -1, 0 or +1 against the sign of v, without a branch (the signs of residuals and outputs
// are as good as random, and a mispredicted branch costs more than these few instructions).
static inline std::int32_t AgainstSign(std::int32_t v) {
    return (v < 0 ? 1 : 0) - (v > 0 ? 1 : 0);
}

// From version 3980: 32, 16 or 8 against the output's sign by its magnitude M against the
// running average A (0 for a zero output); A then moves a 16th of the way to M. M is taken
// in 64 bits: the output may be any 32-bit value on damaged data. The rule's middle test,
// M > (4 A) / 3 with the quotient rounded down, is 3 M > 4 A between integers, without a
// division. A starts at 0 and never goes below it (it moves by at most a 16th of itself
// downwards), so M > 3 A implies 3 M > 4 A, which implies M > 0: the size is 8 plus 8 for
// each test passed, the 8 also standing for a zero output, which has no sign to step against.
static inline std::int16_t NewRuleStep(std::int32_t output, std::int32_t& average) {
    const std::int64_t magnitude = output < 0 ? -static_cast<std::int64_t>(output) : output;
    const std::int64_t a = average;
    const std::int32_t size =
        8 + 16 * (magnitude > 3 * a ? 1 : 0) + 8 * (3 * magnitude > 4 * a ? 1 : 0);
    average = static_cast<std::int32_t>(a + (magnitude - a) / 16);
    return static_cast<std::int16_t>(size * AgainstSign(output));
}

// Below 3980: 4 against the output's sign, 0 for a zero output.
static inline std::int16_t OldRuleStep(std::int32_t output) {
    return static_cast<std::int16_t>(4 * AgainstSign(output));
}

}  // namespace ape
