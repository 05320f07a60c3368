// The fifteen legacy predictor variants, undone. Each is a chain of stages that the reader runs
// over a whole frame array in order; the writer undoes them from the last to the first. A
// chain too short for its frame (below its threshold) passes the values through unchanged.
#include "writer/lib/legacy_predictor_encoder.h"

#include <functional>
#include <stdexcept>

#include "writer/lib/legacy_tap_stages.h"
#include "writer/lib/wrap_math.h"

namespace fixture {
namespace {

using Undo = std::function<LegacySamples(const LegacySamples&)>;

// Stages in the reader's order, with the frame length below which the chain copies.
struct Chain {
    std::size_t threshold;
    std::vector<Undo> stages;
};

LegacySamples UndoChain(const Chain& chain, const LegacySamples& out) {
    if (out.size() < chain.threshold)
        return out;
    LegacySamples v = out;
    for (auto it = chain.stages.rbegin(); it != chain.stages.rend(); ++it) v = (*it)(v);
    return v;
}

Undo Gain(GainBase base, int shift, std::int32_t gain, GainRule rule, std::int32_t step, int start,
          bool integrating = false) {
    const GainStage stage{base, shift, gain, rule, step, start, integrating};
    return [stage](const LegacySamples& out) { return UndoGainStage(stage, out); };
}

Undo Offset(int d) {
    GainStage stage{GainBase::Offset, 12, 0, GainRule::Agree, 12, d};
    stage.offset = d;
    return [stage](const LegacySamples& out) { return UndoGainStage(stage, out); };
}

Undo Triple(int start, GainRule rule) {
    return [=](const LegacySamples& out) { return UndoTripleStage(start, rule, out); };
}

Undo Pair(int start, int shift, PairRules rules) {
    return [=](const LegacySamples& out) { return UndoPairStage(start, shift, rules, out); };
}

Undo Leak(int start) {
    return [=](const LegacySamples& out) { return UndoLeakStage(start, out); };
}

// The last stage of the chain from 3320 at level 1000: x[0], x[1] stay, then running sums.
LegacySamples UndoIntegrationFromOne(const LegacySamples& out) {
    LegacySamples in(out);
    for (std::size_t i = 2; i < out.size(); ++i) in[i] = Sub32(out[i], out[i - 1]);
    return in;
}

Chain Level1000From0() {
    return {32, {Gain(GainBase::Line, 12, 4000, GainRule::Sign, 4, 8, true)}};
}

Chain Level1000From3320() {
    return {3, {Gain(GainBase::Line, 9, 375, GainRule::Agree, 1, 2), UndoIntegrationFromOne}};
}

Chain Level2000From0() {
    return {32,
            {Gain(GainBase::Cubic, 12, 300, GainRule::Sign, 4, 8),
             Gain(GainBase::Line, 12, 3000, GainRule::Sign, 12, 8),
             Gain(GainBase::Last, 12, 3900, GainRule::Sign, 1, 8, true)}};
}

Chain Level2000From3320() {
    return {8,
            {Gain(GainBase::Last, 8, 0, GainRule::Agree, 1, 5),
             Gain(GainBase::Wide, 11, 64, GainRule::Agree, 1, 5),
             Gain(GainBase::Cubic, 9, 28, GainRule::Agree, 1, 5),
             Gain(GainBase::Line, 9, 370, GainRule::Agree, 1, 5),
             Gain(GainBase::Last, 12, 3900, GainRule::Agree, 1, 5, true)}};
}

// The stages after the taps from 3800 on (and all of level 2000 there, from index 4).
std::vector<Undo> ZeroPositiveTail(int start, int pairShift) {
    const PairRules rules{GainRule::SignZeroPositive, 2, GainRule::SignZeroPositive, -1};
    return {Triple(start, GainRule::SignZeroPositive), Pair(start, pairShift, rules), Leak(start)};
}

Chain Level2000From3800() {
    return {8, ZeroPositiveTail(4, 10)};
}

Chain Level3000From0() {
    Chain chain{32,
                {Gain(GainBase::Quintic, 12, 0, GainRule::Sign, 1, 8),
                 Gain(GainBase::Quartic, 12, 0, GainRule::Sign, 2, 8)}};
    for (Undo& u : Level2000From0().stages) chain.stages.push_back(u);
    return chain;
}

Chain Level3000From3320() {
    Chain chain{8, {}};
    for (int d = 2; d <= 7; ++d) chain.stages.push_back(Offset(d));
    for (Undo& u : Level2000From3320().stages) chain.stages.push_back(u);
    return chain;
}

Chain Level3000From3600() {
    return {
        16,
        {UndoThirteenTapStage, [](const LegacySamples& out) { return UndoThreeTermStage(13, out); },
         [](const LegacySamples& out) { return UndoPairLikeStage(13, out); }, Leak(13)}};
}

Chain Level3000From3700() {
    const PairRules rules{GainRule::SameSign, 2, GainRule::Differ, 1};
    return {20,
            {[](const LegacySamples& out) {
                 return UndoSixteenTapStage(SixteenTapKind::From3700, out);
             },
             Triple(16, GainRule::Sign), Pair(16, 10, rules), Leak(16)}};
}

Chain Level3000From3800() {
    Chain chain{20, {[](const LegacySamples& out) {
                    return UndoSixteenTapStage(SixteenTapKind::From3800, out);
                }}};
    for (Undo& u : ZeroPositiveTail(16, 10)) chain.stages.push_back(u);
    return chain;
}

// Level 4000 from 3800: a long 16-bit filter (after eight taps from 3830) ahead of the stages
// of level 3000, all starting at the filter's length.
Chain Level4000From3800(int version) {
    const bool wide = version >= 3830;
    const int taps = wide ? 256 : 128;
    const int shift = wide ? 12 : 11;
    Chain chain{static_cast<std::size_t>(taps) + 6, {}};
    if (wide)
        chain.stages.push_back(
            [=](const LegacySamples& out) { return UndoEightTapStage(taps, out); });
    chain.stages.push_back(
        [=](const LegacySamples& out) { return UndoLongFilter(taps, shift, out); });
    for (Undo& u : ZeroPositiveTail(taps, wide ? 11 : 10)) chain.stages.push_back(u);
    return chain;
}

// The level-3000 chain of a version band, and the one that level 4000 below 3800 ends with
// (from 3320 to 3599 that is still the chain of the versions below 3320).
Chain Level3000Chain(int version) {
    if (version < 3320)
        return Level3000From0();
    if (version < 3600)
        return Level3000From3320();
    if (version < 3700)
        return Level3000From3600();
    if (version < 3800)
        return Level3000From3700();
    return Level3000From3800();
}

Chain Level4000Tail(int version) {
    return version < 3600 ? Level3000From0() : Level3000Chain(version);
}

}  // namespace

bool LegacyLevelSupported(int level) {
    return level == 1000 || level == 2000 || level == 3000 || level == 4000;
}

bool LegacyUsesOffsets(int level, int version) {
    return level == 4000 && version < 3800;
}

LegacySamples LegacyResiduals(int level, int version, const LegacySamples& samples,
                              const Level4000Offsets* offsets) {
    switch (level) {
        case 1000:
            return UndoChain(version < 3320 ? Level1000From0() : Level1000From3320(), samples);
        case 2000:
            if (version < 3320)
                return UndoChain(Level2000From0(), samples);
            return UndoChain(version < 3800 ? Level2000From3320() : Level2000From3800(), samples);
        case 3000:
            return UndoChain(Level3000Chain(version), samples);
        case 4000: {
            if (version >= 3800)
                return UndoChain(Level4000From3800(version), samples);
            if (!offsets)
                throw std::invalid_argument("level 4000 below 3800 needs offsets");
            return UndoOffsetStages(version, *offsets, UndoChain(Level4000Tail(version), samples));
        }
        default:
            throw std::invalid_argument("unsupported legacy compression level");
    }
}

}  // namespace fixture
