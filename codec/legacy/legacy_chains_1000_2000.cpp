// The prediction chains of compression levels 1000 and 2000, each in the order the decoder
// applies its stages. A frame shorter than a chain's threshold is left as decoded.
#include "codec/legacy/legacy_predictors.h"
#include "codec/legacy/legacy_stages.h"

namespace ape {
namespace legacy {

namespace {

// out[i-1] - 8 out[i-2] + 8 out[i-3] - out[i-4] + out[i-5]
std::int32_t FifthOrderBase(const std::int32_t* x) {
    return Low32(x[-1] - 8LL * x[-2] + 8LL * x[-3] - x[-4] + x[-5]);
}

}  // namespace

void RunLevel1000From0(std::int32_t* x, std::int32_t count) {
    if (count < 32)
        return;
    Integrate(x, count, 8);
    GainStage<SignRule>(x, count, 8, 4000, 12, 4, B2);
}

// A gain stage whose outputs g are then integrated from index 2 on. The gain stage's own
// history (g) is not the array's (the integrated values), so it is kept aside.
void RunLevel1000From3320(std::int32_t* x, std::int32_t count) {
    if (count < 3)
        return;
    std::int32_t gain = 375;
    std::int32_t g1 = x[1];
    std::int32_t g2 = x[0];
    for (std::int32_t i = 2; i < count; ++i) {
        const std::int32_t r = x[i];
        const std::int32_t base = Low32(2LL * g1 - g2);
        const std::int32_t g = Add32(r, Scaled(gain, base, 9));
        gain = Add32(gain, AgreeRule::change(r, base, 1));
        x[i] = Add32(x[i - 1], g);
        g2 = g1;
        g1 = g;
    }
}

void RunLevel2000From0(std::int32_t* x, std::int32_t count) {
    if (count < 32)
        return;
    GainStage<SignRule>(x, count, 8, 300, 12, 4, B3);
    GainStage<SignRule>(x, count, 8, 3000, 12, 12, B2);
    Integrate(x, count, 8);
    GainStage<SignRule>(x, count, 8, 3900, 12, 1, B1);
}

void RunLevel2000From3320(std::int32_t* x, std::int32_t count) {
    if (count < 8)
        return;
    GainStage<AgreeRule>(x, count, 5, 0, 8, 1, B1);
    GainStage<AgreeRule>(x, count, 5, 64, 11, 1, FifthOrderBase);
    GainStage<AgreeRule>(x, count, 5, 28, 9, 1, B3);
    GainStage<AgreeRule>(x, count, 5, 370, 9, 1, B2);
    Integrate(x, count, 5);
    GainStage<AgreeRule>(x, count, 5, 3900, 12, 1, B1);
}

void RunLevel2000From3800(std::int32_t* x, std::int32_t count) {
    if (count < 8)
        return;
    TripleStage<SignRuleZeroPositive>(x, count, 4);
    PairStage<SignRuleZeroPositive, SignRuleZeroPositive>(x, count, 4, 10, 2, -1);
    LeakStage(x, count, 4);
}

}  // namespace legacy
}  // namespace ape
