// The prediction chains of compression level 3000: higher-order gain stages in front of the
// level-2000 chains below 3600, and from 3600 on multi-tap stages whose coefficients follow
// the signs of the values and of the outputs they multiply.
#include "codec/legacy/legacy_predictors.h"
#include "codec/legacy/legacy_stages.h"

namespace ape {
namespace legacy {

namespace {

std::int32_t Sign(std::int32_t v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// The thirteen-tap stage of 3600 to 3699. Each term is shifted on its own and added or
// subtracted as kTerm says; a coefficient moves with sign(r) × its term's sign × the sign of
// the output it multiplies, a 0 counting as kZeroSign says. Every input is lowered by one.
constexpr std::int32_t kTerm[13] = {-1, 1, -1, -1, -1, -1, -1, -1, -1, 1, 1, 1, 1};
constexpr std::int32_t kZeroSign[13] = {-1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1};

void ThirteenTapStage(std::int32_t* x, std::int32_t count) {
    std::int32_t c[13] = {};
    for (std::int32_t i = 13; i < count; ++i) {
        const std::int32_t r = Sub32(x[i], 1);
        std::int32_t out = r;
        for (std::int32_t k = 0; k < 13; ++k) {
            const std::int32_t term = Scaled(c[k], x[i - 1 - k], 8);
            out = kTerm[k] > 0 ? Add32(out, term) : Sub32(out, term);
        }
        if (r != 0) {
            const std::int32_t s = Sign(r);
            for (std::int32_t k = 0; k < 13; ++k) {
                const std::int32_t v = x[i - 1 - k];
                const std::int32_t z = v != 0 ? Sign(v) : kZeroSign[k];
                c[k] = Add32(c[k], s * kTerm[k] * z);
            }
        }
        x[i] = out;
    }
}

// The sixteen-tap stage: one shift of the whole sum, subtracted; every coefficient falls
// with sign(r) × the sign of its output. Before 3800 the input is lowered by one, the sum
// shifted by 8 and a 0 output counts as -1 for odd taps, +1 for even ones; from 3800 the
// input stays, the shift is 9 and a 0 counts as +1.
template <bool Before3800>
void SixteenTapStage(std::int32_t* x, std::int32_t count) {
    constexpr std::int32_t shift = Before3800 ? 8 : 9;
    std::int32_t c[16] = {};
    for (std::int32_t i = 16; i < count; ++i) {
        const std::int32_t r = Before3800 ? Sub32(x[i], 1) : x[i];
        std::uint32_t sum = 0;
        for (std::int32_t k = 0; k < 16; ++k)
            sum += static_cast<std::uint32_t>(Mul32(c[k], x[i - 1 - k]));
        const std::int32_t out = Sub32(r, static_cast<std::int32_t>(sum) >> shift);
        if (r != 0) {
            const std::int32_t s = Sign(r);
            for (std::int32_t k = 0; k < 16; ++k) {
                const std::int32_t v = x[i - 1 - k];
                // Tap k + 1: odd taps sit at even k.
                const std::int32_t zero = Before3800 ? ((k % 2 == 0) ? -1 : 1) : 1;
                const std::int32_t z = v != 0 ? Sign(v) : zero;
                c[k] = Sub32(c[k], s * z);
            }
        }
        x[i] = out;
    }
}

// Three separately shifted terms: on the last output, twice the last step, and a third-order
// difference, each gain by the sign rule.
void ThreeTermStage(std::int32_t* x, std::int32_t count, std::int32_t start) {
    std::int32_t ke = 64;
    std::int32_t kd = 28;
    std::int32_t kf = 16;
    for (std::int32_t i = start; i < count; ++i) {
        const std::int32_t r = x[i];
        const std::int32_t f = x[i - 1];
        const std::int32_t d = Low32(2LL * (static_cast<std::int64_t>(x[i - 1]) - x[i - 2]));
        const std::int32_t e =
            Low32(x[i - 1] + 8LL * (static_cast<std::int64_t>(x[i - 3]) - x[i - 2]));
        x[i] = Add32(Add32(Add32(r, Scaled(kd, d, 9)), Scaled(kf, f, 9)), Scaled(ke, e, 11));
        ke = Add32(ke, SignRule::change(r, e, 1));
        kd = Add32(kd, SignRule::change(r, d, 1));
        kf = Add32(kf, SignRule::change(r, f, 1));
    }
}

// The pair-like stage of 3600 to 3699: two separate shifts, and the last output counts as 0
// at the first index the stage computes.
void SplitPairStage(std::int32_t* x, std::int32_t count, std::int32_t start) {
    std::int32_t k1 = 370;
    std::int32_t k2 = 0;
    for (std::int32_t i = start; i < count; ++i) {
        const std::int32_t r = x[i];
        const std::int32_t q = B2(x + i);
        const std::int32_t v = i == start ? 0 : x[i - 1];
        x[i] = Sub32(Add32(r, Scaled(k1, q, 9)), Scaled(k2, v, 10));
        k1 = Add32(k1, SameSignRule::change(r, q, 1));
        k2 = Add32(k2, DifferRule::change(r, v, 1));
    }
}

}  // namespace

void RunLevel3000From0(std::int32_t* x, std::int32_t count) {
    if (count < 32)
        return;
    GainStage<SignRule>(x, count, 8, 0, 12, 1, B5);
    GainStage<SignRule>(x, count, 8, 0, 12, 2, B4);
    RunLevel2000From0(x, count);
}

void RunLevel3000From3320(std::int32_t* x, std::int32_t count) {
    if (count < 8)
        return;
    for (std::int32_t d = 2; d <= 7; ++d) {
        const auto base = [d](const std::int32_t* at) { return at[-d]; };
        GainStage<AgreeRule>(x, count, d, 0, 12, 12, base);
    }
    RunLevel2000From3320(x, count);
}

void RunLevel3000From3600(std::int32_t* x, std::int32_t count) {
    if (count < 16)
        return;
    ThirteenTapStage(x, count);
    ThreeTermStage(x, count, 13);
    SplitPairStage(x, count, 13);
    LeakStage(x, count, 13);
}

void RunLevel3000From3700(std::int32_t* x, std::int32_t count) {
    if (count < 20)
        return;
    SixteenTapStage<true>(x, count);
    TripleStage<SignRule>(x, count, 16);
    PairStage<SameSignRule, DifferRule>(x, count, 16, 10, 2, 1);
    LeakStage(x, count, 16);
}

void RunLevel3000From3800(std::int32_t* x, std::int32_t count) {
    if (count < 20)
        return;
    SixteenTapStage<false>(x, count);
    TripleStage<SignRuleZeroPositive>(x, count, 16);
    PairStage<SignRuleZeroPositive, SignRuleZeroPositive>(x, count, 16, 10, 2, -1);
    LeakStage(x, count, 16);
}

}  // namespace legacy
}  // namespace ape
