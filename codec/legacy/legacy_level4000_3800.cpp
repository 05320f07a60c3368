// Compression level 4000 from version 3800: an eight-tap stage over the decoded values (from
// 3830), a long filter with 16-bit weights over the low 16 bits of its past outputs, then the
// triple, pair and leak stages. The long filter runs on the NN filters' dot-product-and-adapt
// kernel of the processor's best instruction set, each with the portable kernel's results.
#include <algorithm>

#include "codec/decode/decode_kernels.h"
#include "codec/legacy/legacy_predictors.h"
#include "codec/legacy/legacy_stages.h"

namespace ape {

namespace {

// The eight-tap stage: out[i] = in[i] - (sum of c_k × in[i-k]) >> 9. Its history holds the
// stage's own inputs and is empty (zeros) at the start index; after each nonzero value every
// coefficient falls by sign(value) × the sign of its input, a 0 counting as positive.
void EightTapStage(std::int32_t* x, std::int32_t count, std::int32_t start) {
    std::int32_t c[8] = {};
    std::int32_t past[8] = {};  // past[k] is the input k + 1 values back
    for (std::int32_t i = start; i < count; ++i) {
        const std::int32_t r = x[i];
        std::uint32_t sum = 0;
        for (std::int32_t k = 0; k < 8; ++k)
            sum += static_cast<std::uint32_t>(Mul32(c[k], past[k]));
        x[i] = Sub32(r, static_cast<std::int32_t>(sum) >> 9);
        if (r != 0) {
            const std::int32_t s = r > 0 ? 1 : -1;
            for (std::int32_t k = 0; k < 8; ++k) c[k] = Sub32(c[k], past[k] < 0 ? -s : s);
        }
        for (std::int32_t k = 7; k > 0; --k) past[k] = past[k - 1];
        past[0] = r;
    }
}

}  // namespace

Level4000From3800::Level4000From3800(std::int32_t version)
    : tapCount(version >= 3830 ? 256 : 128),
      filterShift(version >= 3830 ? 12 : 11),
      pairShift(version >= 3830 ? 11 : 10),
      eightTaps(version >= 3830),
      history(tapCount, kWindow),
      steps(tapCount, kWindow) {}

bool Level4000From3800::valid() const {
    return history.valid() && steps.valid();
}

void Level4000From3800::reconstructLevel4000(std::int32_t* x, std::int32_t count,
                                             const LegacyOffsets*) {
    if (count < tapCount + 6 || !valid())
        return;
    if (eightTaps)
        EightTapStage(x, count, tapCount);
    longFilter(x, count);
    legacy::TripleStage<legacy::SignRuleZeroPositive>(x, count, tapCount);
    legacy::PairStage<legacy::SignRuleZeroPositive, legacy::SignRuleZeroPositive>(
        x, count, tapCount, pairShift, 2, -1);
    legacy::LeakStage(x, count, tapCount);
}

// The filter's history entry for an output: its low 16 bits, and the weight step that goes
// with it. The kernel moves each weight down by its step for a positive value and up for a
// negative one: a positive value raises the weights of negative outputs and lowers those of
// outputs of 0 or more, a negative value the reverse, and a 0 leaves them.
void Level4000From3800::remember(std::int32_t value) {
    *history.slot() = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    *steps.slot() = static_cast<std::int16_t>(value < 0 ? -1 : 1);
    history.advance();
    steps.advance();
}

void Level4000From3800::longFilter(std::int32_t* x, std::int32_t count) {
    history.reset();
    steps.reset();
    std::fill(weights, weights + kMaxTaps, static_cast<std::int16_t>(0));
    for (std::int32_t i = 0; i < tapCount; ++i) remember(x[i]);
    const NeuralKernel dotAdapt = ActiveKernels().neuralDotAdapt;
    for (std::int32_t i = tapCount; i < count; ++i) {
        const std::int32_t r = x[i];
        const std::int32_t dot = dotAdapt(weights, history.oldest(), steps.oldest(), tapCount, r);
        const std::int32_t out = Sub32(r, dot >> filterShift);
        x[i] = out;
        remember(out);
    }
}

}  // namespace ape
