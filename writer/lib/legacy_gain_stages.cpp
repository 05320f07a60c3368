// Gain stages of the legacy chains, undone. The reader computes out[i] from in[i] and a term
// of its earlier outputs; with every output known in advance the writer computes the same term
// and takes it off, then adapts the gains with the input it found, as the reader will.
#include "writer/lib/legacy_gain_stages.h"

#include <algorithm>
#include <stdexcept>

#include "writer/lib/wrap_math.h"

namespace fixture {
namespace {

// Reads finished outputs only, so `i` must reach the base's depth: 1 for Last, 2 for Line, 3 for
// Cubic, 4 for Quartic, 5 for Quintic and Wide. The stage's `start` has to guarantee that, since
// nothing here checks it.
std::int32_t BaseAt(const GainStage& stage, const LegacySamples& o, std::size_t i) {
    switch (stage.base) {
        case GainBase::Last:
            return o[i - 1];
        case GainBase::Line:
            return Sub32(Mul32(2, o[i - 1]), o[i - 2]);
        case GainBase::Cubic:
            return Add32(o[i - 3], Mul32(3, Sub32(o[i - 1], o[i - 2])));
        case GainBase::Quartic:
            return Sub32(Add32(Sub32(Mul32(4, o[i - 1]), Mul32(6, o[i - 2])), Mul32(4, o[i - 3])),
                         o[i - 4]);
        case GainBase::Quintic:
            return Add32(
                Sub32(Add32(Sub32(Mul32(5, o[i - 1]), Mul32(10, o[i - 2])), Mul32(12, o[i - 3])),
                      Mul32(7, o[i - 4])),
                o[i - 5]);
        case GainBase::Wide:
            return Add32(
                Sub32(Add32(Sub32(o[i - 1], Mul32(8, o[i - 2])), Mul32(8, o[i - 3])), o[i - 4]),
                o[i - 5]);
        // The offset must lie between 1 and `i`: 0 would read the very output that the reader is
        // still computing.
        case GainBase::Offset:
            return o[i - static_cast<std::size_t>(stage.offset)];
    }
    throw std::logic_error("gain stage: unknown base");
}

// The first `start` inputs: copies, or the steps between running sums.
LegacySamples Head(const LegacySamples& out, int start, bool integrating) {
    LegacySamples in(out.size());
    // An array shorter than `start` is all head, and the callers' loops then do not run.
    const std::size_t head = std::min(out.size(), static_cast<std::size_t>(start));
    // Integrating, outputs 5, 7, 4 come from inputs 5, 2, −3.
    for (std::size_t i = 0; i < head; ++i)
        in[i] = integrating && i > 0 ? Sub32(out[i], out[i - 1]) : out[i];
    return in;
}

}  // namespace

std::int32_t GainChange(GainRule rule, std::int32_t step, std::int32_t r, std::int32_t p) {
    // The sign bit of `x` is set exactly when r and p differ in sign, and `x` is 0 when they are
    // equal.
    const std::int32_t x =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(r) ^ static_cast<std::uint32_t>(p));
    switch (rule) {
        case GainRule::Fixed:
            return 0;
        case GainRule::Sign:
        case GainRule::SignZeroPositive: {
            // The two rules part only at p = 0: with r > 0, Sign gives −step and SignZeroPositive
            // +step.
            const bool positive = rule == GainRule::Sign ? p > 0 : p >= 0;
            if (r > 0)
                return positive ? step : -step;
            if (r < 0)
                return positive ? -step : step;
            return 0;
        }
        // Equal r and p, both 0 included, give −step here but +step under SameSign. Unlike the
        // Sign rules, r = 0 still moves the gain.
        case GainRule::Agree:
            return x > 0 ? step : -step;
        case GainRule::SameSign:
            return x >= 0 ? step : -step;
        case GainRule::Differ:
            return x < 0 ? step : -step;
    }
    throw std::logic_error("gain stage: unknown rule");
}

// With gain 31, shift 5 and base Last, outputs 64 then 100 give a term of 1984 >> 5 = 62 and an
// input of 38.
LegacySamples UndoGainStage(const GainStage& stage, const LegacySamples& out) {
    LegacySamples in = Head(out, stage.start, stage.integrating);
    std::int32_t gain = stage.gain;
    for (std::size_t i = static_cast<std::size_t>(stage.start); i < out.size(); ++i) {
        const std::int32_t p = BaseAt(stage, out, i);
        const std::int32_t term = Sar32(Mul32(gain, p), stage.shift);
        const std::int32_t r = stage.subtracts ? Add32(out[i], term) : Sub32(out[i], term);
        in[i] = r;
        // The gain moves only after its use and on the recovered input, not on `out[i]`; any other
        // order would drift away from the reader's gains.
        gain = Add32(gain, GainChange(stage.rule, stage.step, r, p));
    }
    return in;
}

LegacySamples UndoLeakStage(int start, const LegacySamples& out) {
    const GainStage leak{GainBase::Last, 5, 31, GainRule::Fixed, 0, start, true};
    return UndoGainStage(leak, out);
}

// `start` must be at least 3. Outputs 70, 90, 100 give h1 = 100, d = 20 and e = −60; the first sum
// is 6400 + 2300 − 3840 = 4860, which shifted by 11 takes 2 off the next output.
LegacySamples UndoTripleStage(int start, GainRule rule, const LegacySamples& out) {
    LegacySamples in = Head(out, start, false);
    std::int32_t g1 = 64, g2 = 115, g3 = 64;
    for (std::size_t i = static_cast<std::size_t>(start); i < out.size(); ++i) {
        const std::int32_t h1 = out[i - 1];
        const std::int32_t d = Mul32(2, Sub32(out[i - 1], out[i - 2]));
        const std::int32_t e = Add32(out[i - 1], Mul32(8, Sub32(out[i - 3], out[i - 2])));
        const std::int32_t sum = Add32(Add32(Mul32(g1, h1), Mul32(g2, d)), Mul32(g3, e));
        const std::int32_t r = Sub32(out[i], Sar32(sum, 11));
        in[i] = r;
        g1 = Add32(g1, GainChange(rule, 4, r, h1));
        g2 = Add32(g2, GainChange(rule, 4, r, d));
        g3 = Add32(g3, GainChange(rule, 1, r, e));
    }
    return in;
}

// `start` must be at least 2. After outputs 90 and 100, q is 110, and with the opening gains and
// shift 10 the term is 81400 >> 10 = 79.
LegacySamples UndoPairStage(int start, int shift, const PairRules& rules,
                            const LegacySamples& out) {
    LegacySamples in = Head(out, start, false);
    std::int32_t k1 = 740, k2 = 0;
    for (std::size_t i = static_cast<std::size_t>(start); i < out.size(); ++i) {
        const std::int32_t q = Sub32(Mul32(2, out[i - 1]), out[i - 2]);
        const std::int32_t h1 = out[i - 1];
        const std::int32_t r = Sub32(out[i], Sar32(Sub32(Mul32(k1, q), Mul32(k2, h1)), shift));
        in[i] = r;
        k1 = Add32(k1, GainChange(rules.lineRule, rules.lineStep, r, q));
        // k2's term counts negatively, so a rule that lowers k2 when r and h1 share a sign
        // strengthens the prediction.
        k2 = Add32(k2, GainChange(rules.lastRule, rules.lastStep, r, h1));
    }
    return in;
}

// `start` must be at least 3.
LegacySamples UndoThreeTermStage(int start, const LegacySamples& out) {
    LegacySamples in = Head(out, start, false);
    std::int32_t ke = 64, kd = 28, kf = 16;
    for (std::size_t i = static_cast<std::size_t>(start); i < out.size(); ++i) {
        const std::int32_t f = out[i - 1];
        const std::int32_t d = Mul32(2, Sub32(out[i - 1], out[i - 2]));
        const std::int32_t e = Add32(out[i - 1], Mul32(8, Sub32(out[i - 3], out[i - 2])));
        // Each product loses its own low bits, so the shifts cannot be merged: two products of 300
        // shifted by 9 give 0 + 0, but their sum gives 1.
        const std::int32_t term =
            Add32(Add32(Sar32(Mul32(kd, d), 9), Sar32(Mul32(kf, f), 9)), Sar32(Mul32(ke, e), 11));
        const std::int32_t r = Sub32(out[i], term);
        in[i] = r;
        ke = Add32(ke, GainChange(GainRule::Sign, 1, r, e));
        kd = Add32(kd, GainChange(GainRule::Sign, 1, r, d));
        kf = Add32(kf, GainChange(GainRule::Sign, 1, r, f));
    }
    return in;
}

LegacySamples UndoPairLikeStage(int start, const LegacySamples& out) {
    LegacySamples in = Head(out, start, false);
    std::int32_t k1 = 370, k2 = 0;
    for (std::size_t i = static_cast<std::size_t>(start); i < out.size(); ++i) {
        const std::int32_t q = Sub32(Mul32(2, out[i - 1]), out[i - 2]);
        // As k2 is still 0 at the first value, the zero matters only to its adaptation: `r ^ 0` is
        // r, so k2 becomes 1 for a negative r and −1 otherwise.
        const std::int32_t v = i == static_cast<std::size_t>(start) ? 0 : out[i - 1];
        const std::int32_t r =
            Add32(Sub32(out[i], Sar32(Mul32(k1, q), 9)), Sar32(Mul32(k2, v), 10));
        in[i] = r;
        k1 = Add32(k1, GainChange(GainRule::SameSign, 1, r, q));
        k2 = Add32(k2, GainChange(GainRule::Differ, 1, r, v));
    }
    return in;
}

}  // namespace fixture
