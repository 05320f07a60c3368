// Gain stages of the legacy predictor chains, undone: each function takes the array that the
// reader's stage must put out and gives back the array to feed it. A stage's gains adapt on its
// input and its own earlier outputs only, so the writer repeats them value by value. The chains
// that combine the stages are left to the predictor encoder.
#pragma once

#include <cstdint>
#include <vector>

namespace fixture {

using LegacySamples = std::vector<std::int32_t>;

// How a gain changes after each value, from the stage input r and the stage's base p.
enum class GainRule {
    Fixed,             // never changes
    Sign,              // r > 0: +step if p > 0, else −step; r < 0 the other way; r = 0: none
    SignZeroPositive,  // as Sign, counting p = 0 as positive
    Agree,             // +step if (r XOR p) > 0 as a signed number, else −step
    SameSign,          // +step if (r XOR p) >= 0, else −step
    Differ,            // +step if (r XOR p) < 0, else −step
};

std::int32_t GainChange(GainRule rule, std::int32_t step, std::int32_t r, std::int32_t p);

// The base of a gain stage, from the stage's own earlier outputs.
enum class GainBase {
    Last,     // out[i−1]
    Line,     // 2 out[i−1] − out[i−2]
    Cubic,    // out[i−3] + 3 (out[i−1] − out[i−2])
    Quartic,  // 4 out[i−1] − 6 out[i−2] + 4 out[i−3] − out[i−4]
    Quintic,  // 5 out[i−1] − 10 out[i−2] + 12 out[i−3] − 7 out[i−4] + out[i−5]
    Wide,     // out[i−1] − 8 out[i−2] + 8 out[i−3] − out[i−4] + out[i−5]
    Offset,   // out[i−d]
};

// out[i] = in[i] ± ((gain × base) >> shift) from `start` on; the first `start` values are
// copied, or (integrating) written as running sums of the inputs.
struct GainStage {
    GainBase base;
    int shift;
    std::int32_t gain;
    GainRule rule;
    std::int32_t step;
    int start;
    bool integrating = false;
    bool subtracts = false;
    int offset = 0;  // d of GainBase::Offset
};

LegacySamples UndoGainStage(const GainStage& stage, const LegacySamples& out);

// 31/32 of the previous output added to each input, the first `start` outputs integrated.
LegacySamples UndoLeakStage(int start, const LegacySamples& out);

// Three gains on the last output, twice its last step and a third-order difference, one shift.
LegacySamples UndoTripleStage(int start, GainRule rule, const LegacySamples& out);

// k1 on the line 2 out[i−1] − out[i−2] less k2 on out[i−1], one shift of the difference.
struct PairRules {
    GainRule lineRule;
    std::int32_t lineStep;
    GainRule lastRule;
    std::int32_t lastStep;
};
LegacySamples UndoPairStage(int start, int shift, const PairRules& rules, const LegacySamples& out);

// The two middle stages of the chain of 3600 to 3699: three terms shifted one by one, then a
// pair whose second term starts from 0.
LegacySamples UndoThreeTermStage(int start, const LegacySamples& out);
LegacySamples UndoPairLikeStage(int start, const LegacySamples& out);

}  // namespace fixture
