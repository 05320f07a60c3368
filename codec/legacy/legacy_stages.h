// The rules every legacy prediction stage shares: how a gain adapts to the sign of the value
// and of its base, the bases themselves, and the stages that recur across the chains (gain,
// integrating, triple, pair and leak stages). Every stage works in place on a frame array:
// the value at i is read before it is overwritten, and the earlier entries are the stage's
// own outputs. All arithmetic wraps in 32 bits; right shifts are arithmetic.
#pragma once

#include <algorithm>
#include <cstdint>

#include "codec/codec_arith.h"
#include "codec/decode/wrap_arith.h"

namespace ape {
namespace legacy {

// Adaptation rules: the change of a gain for a value r and a base p (or two named values a
// and b), with step s.
struct SignRule {
    static std::int32_t change(std::int32_t r, std::int32_t p, std::int32_t s) {
        if (r > 0)
            return p > 0 ? s : -s;
        if (r < 0)
            return p > 0 ? -s : s;
        return 0;
    }
};
// The sign rule with a base of 0 counted as positive.
struct SignRuleZeroPositive {
    static std::int32_t change(std::int32_t r, std::int32_t p, std::int32_t s) {
        if (r > 0)
            return p >= 0 ? s : -s;
        if (r < 0)
            return p >= 0 ? -s : s;
        return 0;
    }
};
// Equal sign bits and a != b (their XOR is a positive number).
struct AgreeRule {
    static std::int32_t change(std::int32_t a, std::int32_t b, std::int32_t s) {
        return (a ^ b) > 0 ? s : -s;
    }
};
struct SameSignRule {
    static std::int32_t change(std::int32_t a, std::int32_t b, std::int32_t s) {
        return (a ^ b) >= 0 ? s : -s;
    }
};
struct DifferRule {
    static std::int32_t change(std::int32_t a, std::int32_t b, std::int32_t s) {
        return (a ^ b) < 0 ? s : -s;
    }
};

// Bases over a stage's earlier outputs; `x` points at the value being rebuilt.
inline std::int32_t B1(const std::int32_t* x) {
    return x[-1];
}
inline std::int32_t B2(const std::int32_t* x) {
    return Low32(2LL * x[-1] - x[-2]);
}
inline std::int32_t B3(const std::int32_t* x) {
    return Low32(x[-3] + 3LL * (static_cast<std::int64_t>(x[-1]) - x[-2]));
}
inline std::int32_t B4(const std::int32_t* x) {
    return Low32(4LL * x[-1] - 6LL * x[-2] + 4LL * x[-3] - x[-4]);
}
inline std::int32_t B5(const std::int32_t* x) {
    return Low32(5LL * x[-1] - 10LL * x[-2] + 12LL * x[-3] - 7LL * x[-4] + x[-5]);
}

// (gain × base) >> shift, the product wrapped to 32 bits first.
inline std::int32_t Scaled(std::int32_t gain, std::int32_t base, std::int32_t shift) {
    return Mul32(gain, base) >> shift;
}

// An integrating stage over its first `start` values: their running sums.
inline void Integrate(std::int32_t* x, std::int32_t count, std::int32_t start) {
    const std::int32_t end = std::min(start, count);
    for (std::int32_t i = 1; i < end; ++i) x[i] = Add32(x[i - 1], x[i]);
}

// A gain stage: from `start` on, x[i] += (m × p(i)) >> shift, then m adapts by the rule on
// (x[i] as it came, p(i)).
template <typename Rule, typename Base>
inline void GainStage(std::int32_t* x, std::int32_t count, std::int32_t start, std::int32_t gain,
                      std::int32_t shift, std::int32_t step, Base base) {
    for (std::int32_t i = start; i < count; ++i) {
        const std::int32_t r = x[i];
        const std::int32_t p = base(x + i);
        x[i] = Add32(r, Scaled(gain, p, shift));
        gain = Add32(gain, Rule::change(r, p, step));
    }
}

// The triple stage: three gains on the last output, twice the last step, and a third-order
// difference, summed before one shift by 11.
template <typename Rule>
inline void TripleStage(std::int32_t* x, std::int32_t count, std::int32_t start) {
    std::int32_t g1 = 64;
    std::int32_t g2 = 115;
    std::int32_t g3 = 64;
    for (std::int32_t i = start; i < count; ++i) {
        const std::int32_t r = x[i];
        const std::int32_t h1 = x[i - 1];
        const std::int32_t d = Low32(2LL * (static_cast<std::int64_t>(x[i - 1]) - x[i - 2]));
        const std::int32_t e =
            Low32(x[i - 1] + 8LL * (static_cast<std::int64_t>(x[i - 3]) - x[i - 2]));
        const std::int32_t sum = Add32(Add32(Mul32(g1, h1), Mul32(g2, d)), Mul32(g3, e));
        x[i] = Add32(r, sum >> 11);
        g1 = Add32(g1, Rule::change(r, h1, 4));
        g2 = Add32(g2, Rule::change(r, d, 4));
        g3 = Add32(g3, Rule::change(r, e, 1));
    }
}

// The pair stage: k1 on the linear extrapolation, k2 on the last output, their difference
// shifted once. k1 adapts by Rule1 on (r, q) with step1, k2 by Rule2 on (r, h1) with step2.
template <typename Rule1, typename Rule2>
inline void PairStage(std::int32_t* x, std::int32_t count, std::int32_t start, std::int32_t shift,
                      std::int32_t step1, std::int32_t step2) {
    std::int32_t k1 = 740;
    std::int32_t k2 = 0;
    for (std::int32_t i = start; i < count; ++i) {
        const std::int32_t r = x[i];
        const std::int32_t q = B2(x + i);
        const std::int32_t h1 = x[i - 1];
        x[i] = Add32(r, Sub32(Mul32(k1, q), Mul32(k2, h1)) >> shift);
        k1 = Add32(k1, Rule1::change(r, q, step1));
        k2 = Add32(k2, Rule2::change(r, h1, step2));
    }
}

// The leak stage: integrating over the first `start` values, then an integrator that
// forgets 1/32 of the last output per value.
inline void LeakStage(std::int32_t* x, std::int32_t count, std::int32_t start) {
    Integrate(x, count, start);
    for (std::int32_t i = start; i < count; ++i) x[i] = Add32(x[i], Decay31(x[i - 1]));
}

}  // namespace legacy
}  // namespace ape
