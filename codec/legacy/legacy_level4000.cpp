// Compression level 4000 below version 3800: stages steered by offsets that the encoder chose
// per channel and frame, applied pair by pair from the last pair to the first, before the
// level-3000 chain of the version band. A stage whose offset is 0 leaves its input as it is.
#include <algorithm>

#include "codec/legacy/legacy_predictors.h"
#include "codec/legacy/legacy_stages.h"

namespace ape {

namespace {

// True when a stage with offset d and start index `start` computes anything. The offsets
// come from fields too narrow to reach the start index; a larger one would reach before the
// array, and is treated like 0.
bool Applies(std::int32_t d, std::int32_t start, std::int32_t count) {
    return d > 0 && d <= start && count > start;
}

// x[i] -= x[i-d] >> 3, or += for `add`, from index 64 on.
void ShiftStage(std::int32_t* x, std::int32_t count, std::int32_t d, bool add) {
    if (!Applies(d, 64, count))
        return;
    for (std::int32_t i = 64; i < count; ++i) {
        const std::int32_t term = x[i - d] >> 3;
        x[i] = add ? Add32(x[i], term) : Sub32(x[i], term);
    }
}

// x[i] -= (x[i-d] × m) >> 12 from index 32 on, m from 512 in steps of 8: down when the base
// and the value agree in sign (and differ), up otherwise.
void GainSubtractStage(std::int32_t* x, std::int32_t count, std::int32_t d) {
    if (!Applies(d, 32, count))
        return;
    std::int32_t m = 512;
    for (std::int32_t i = 32; i < count; ++i) {
        const std::int32_t r = x[i];
        const std::int32_t p = x[i - d];
        x[i] = Sub32(r, legacy::Scaled(m, p, 12));
        m = Sub32(m, legacy::AgreeRule::change(p, r, 8));
    }
}

void GainAddStage(std::int32_t* x, std::int32_t count, std::int32_t d) {
    if (!Applies(d, 32, count))
        return;
    const auto base = [d](const std::int32_t* at) { return at[-d]; };
    legacy::GainStage<legacy::AgreeRule>(x, count, 32, 512, 12, 8, base);
}

// Two offsets, two gains, two separate shifts: mA by the agree rule, mB against it.
void TwoOffsetStage(std::int32_t* x, std::int32_t count, std::int32_t dA, std::int32_t dB) {
    if (!Applies(dA, 64, count) || !Applies(dB, 64, count))
        return;
    std::int32_t mA = 64;
    std::int32_t mB = 64;
    for (std::int32_t i = 64; i < count; ++i) {
        const std::int32_t r = x[i];
        const std::int32_t pA = x[i - dA];
        const std::int32_t pB = x[i - dB];
        x[i] = Sub32(Add32(r, legacy::Scaled(mA, pA, 9)), legacy::Scaled(mB, pB, 9));
        mA = Add32(mA, legacy::AgreeRule::change(pA, r, 1));
        mB = Sub32(mB, legacy::AgreeRule::change(pB, r, 1));
    }
}

// The pairs in the order the decoder undoes them: the last first.
template <typename Stages>
void ForEachPair(std::int32_t* x, std::int32_t count, const LegacyOffsets* offsets, Stages stages) {
    if (offsets == nullptr)
        return;
    const std::int32_t last = std::min(offsets->count, LegacyOffsets::kMaxPairs - 1);
    for (std::int32_t j = last; j >= 0; --j)
        stages(x, count, offsets->offsetsB[j], offsets->offsetsA[j]);
}

}  // namespace

void Level4000From0::reconstructLevel4000(std::int32_t* x, std::int32_t count,
                                          const LegacyOffsets* offsets) {
    ForEachPair(x, count, offsets,
                [](std::int32_t* v, std::int32_t n, std::int32_t b, std::int32_t a) {
                    ShiftStage(v, n, a, false);
                    ShiftStage(v, n, b, true);
                });
    legacy::RunLevel3000From0(x, count);
}

// Ends with the chain of the versions below 3320, not with that of its own band.
void Level4000From3320::reconstructLevel4000(std::int32_t* x, std::int32_t count,
                                             const LegacyOffsets* offsets) {
    ForEachPair(x, count, offsets,
                [](std::int32_t* v, std::int32_t n, std::int32_t b, std::int32_t a) {
                    GainSubtractStage(v, n, a);
                    GainAddStage(v, n, b);
                });
    legacy::RunLevel3000From0(x, count);
}

void Level4000From3600::reconstructLevel4000(std::int32_t* x, std::int32_t count,
                                             const LegacyOffsets* offsets) {
    ForEachPair(x, count, offsets,
                [](std::int32_t* v, std::int32_t n, std::int32_t b, std::int32_t a) {
                    TwoOffsetStage(v, n, b, a);
                });
    legacy::RunLevel3000From3600(x, count);
}

void Level4000From3700::reconstructLevel4000(std::int32_t* x, std::int32_t count,
                                             const LegacyOffsets* offsets) {
    ForEachPair(x, count, offsets,
                [](std::int32_t* v, std::int32_t n, std::int32_t b, std::int32_t a) {
                    TwoOffsetStage(v, n, b, a);
                });
    legacy::RunLevel3000From3700(x, count);
}

}  // namespace ape
