// Reference reversal of the legacy predictors: every stage written out as its own loop from
// the stage rules (bases, adaptation rules, start indices), each stage producing a new array.
#include "legacy_reference_predictors.h"

#include <functional>
#include <stdexcept>

#include "reference_bits.h"

namespace reference {
namespace {

using i32 = std::int32_t;
using u32 = std::uint32_t;
using Arr = std::vector<i32>;

// Formed in 64 bits and handed to W to come back to 32, so the signed arithmetic itself cannot
// overflow; Sub and Mul work the same way.
i32 Add(i32 a, i32 b) {
    return W(static_cast<std::int64_t>(a) + b);
}
i32 Sub(i32 a, i32 b) {
    return W(static_cast<std::int64_t>(a) - b);
}
i32 Mul(i32 a, i32 b) {
    return W(static_cast<std::int64_t>(a) * b);
}
i32 Xor(i32 a, i32 b) {
    return static_cast<i32>(static_cast<u32>(a) ^ static_cast<u32>(b));
}
int Sgn(i32 v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// Adaptation rules: the change of a gain for step s.
i32 SignRule(i32 r, i32 p, i32 s) {
    // A base of zero counts as negative here: r > 0 with p = 0 gives -s. SignRuleZeroPositive
    // differs in that case alone.
    if (r > 0)
        return p > 0 ? s : -s;
    if (r < 0)
        return p > 0 ? -s : s;
    return 0;
}
i32 SignRuleZeroPositive(i32 r, i32 p, i32 s) {
    if (r > 0)
        return p >= 0 ? s : -s;
    if (r < 0)
        return p >= 0 ? -s : s;
    return 0;
}
// Judges by the sign of the xor: 5 and 3 give 6, so +s, but equal values give 0 and so -s. A zero
// residual still moves the gain, unlike in the sign rules.
i32 AgreeRule(i32 a, i32 b, i32 s) {
    return Xor(a, b) > 0 ? s : -s;
}
// Here equal values count as agreeing; DifferRule is the exact opposite.
i32 SameSignRule(i32 a, i32 b, i32 s) {
    return Xor(a, b) >= 0 ? s : -s;
}
i32 DifferRule(i32 a, i32 b, i32 s) {
    return Xor(a, b) < 0 ? s : -s;
}

using BaseFn = std::function<i32(const Arr&, std::size_t)>;
using RuleFn = std::function<i32(i32 r, i32 p)>;

i32 B1(const Arr& o, std::size_t i) {
    return o[i - 1];
}
i32 B2(const Arr& o, std::size_t i) {
    return Sub(Mul(2, o[i - 1]), o[i - 2]);
}
i32 B3(const Arr& o, std::size_t i) {
    return Add(o[i - 3], Mul(3, Sub(o[i - 1], o[i - 2])));
}
i32 B4(const Arr& o, std::size_t i) {
    return Sub(Add(Sub(Mul(4, o[i - 1]), Mul(6, o[i - 2])), Mul(4, o[i - 3])), o[i - 4]);
}
// The weights 5, -10, 12, -7, 1 are not the binomial row that B1 to B4 follow, but they too sum to
// 1, so a constant history predicts itself.
i32 B5(const Arr& o, std::size_t i) {
    return Add(
        Sub(Add(Sub(Mul(5, o[i - 1]), Mul(10, o[i - 2])), Mul(12, o[i - 3])), Mul(7, o[i - 4])),
        o[i - 5]);
}

// The copied (or integrated) head of a stage.
Arr Start(const Arr& in, std::size_t start, bool integrate) {
    // With integrate the head holds differences: 5, 2, -1 becomes 5, 7, 6. Entries from start on
    // are zero until the stage fills them, and start must cover the stage's longest look back.
    Arr out(in.size());
    for (std::size_t i = 0; i < in.size() && i < start; ++i)
        out[i] = integrate && i > 0 ? Add(out[i - 1], in[i]) : in[i];
    return out;
}

// out[i] = in[i] + ((m × base) >> shift), m adapted by rule(in[i], base).
Arr Gain(const Arr& in, std::size_t start, int shift, i32 m, const BaseFn& base, const RuleFn& rule,
         bool integrate = false) {
    Arr out = Start(in, start, integrate);
    for (std::size_t i = start; i < in.size(); ++i) {
        // The base reads values this stage has already rebuilt, and the gain moves after its use,
        // by the input and not the output. With m = 375, shift 9, base 100 and input 5, the output
        // is 5 + 73 = 78, and Agree(1) makes m 376.
        const i32 p = base(out, i);
        out[i] = Add(in[i], Mul(m, p) >> shift);
        m = Add(m, rule(in[i], p));
    }
    return out;
}

// Adds 31/32 of the previous output: after 64, an input of 3 gives 62 + 3 = 65. The shift rounds
// downward, so after -1 a zero input gives -1 again. start must be at least 1.
Arr Leak(const Arr& in, std::size_t start) {
    Arr out = Start(in, start, true);
    for (std::size_t i = start; i < in.size(); ++i) out[i] = Add(in[i], Mul(31, out[i - 1]) >> 5);
    return out;
}

using Rule3 = i32 (*)(i32, i32, i32);

// The three products share one shift, applied to their sum; shifting each alone, as
// Level3000From3600 does, rounds differently. start must be at least 3.
Arr Triple(const Arr& in, std::size_t start, Rule3 rule) {
    Arr out = Start(in, start, false);
    i32 g1 = 64, g2 = 115, g3 = 64;
    for (std::size_t i = start; i < in.size(); ++i) {
        const i32 h1 = out[i - 1];
        const i32 d = Mul(2, Sub(out[i - 1], out[i - 2]));
        const i32 e = Add(out[i - 1], Mul(8, Sub(out[i - 3], out[i - 2])));
        out[i] = Add(in[i], Add(Add(Mul(g1, h1), Mul(g2, d)), Mul(g3, e)) >> 11);
        g1 = Add(g1, rule(in[i], h1, 4));
        g2 = Add(g2, rule(in[i], d, 4));
        g3 = Add(g3, rule(in[i], e, 1));
    }
    return out;
}

// The second term is subtracted, so k2 has to fall when input and history agree: callers pass
// DifferRule with step 1, or a sign rule with step -1.
Arr Pair(const Arr& in, std::size_t start, int shift, Rule3 rule1, i32 step1, Rule3 rule2,
         i32 step2) {
    Arr out = Start(in, start, false);
    i32 k1 = 740, k2 = 0;
    for (std::size_t i = start; i < in.size(); ++i) {
        const i32 q = Sub(Mul(2, out[i - 1]), out[i - 2]);
        const i32 h1 = out[i - 1];
        out[i] = Add(in[i], Sub(Mul(k1, q), Mul(k2, h1)) >> shift);
        k1 = Add(k1, rule1(in[i], q, step1));
        k2 = Add(k2, rule2(in[i], h1, step2));
    }
    return out;
}

RuleFn Sign(i32 s) {
    return [s](i32 r, i32 p) { return SignRule(r, p, s); };
}
RuleFn Agree(i32 s) {
    return [s](i32 r, i32 p) { return AgreeRule(r, p, s); };
}

// Below 32 values the input is already the output. The other chains have limits of their own, and
// a changed limit would alter how short frames are read.
Arr Level1000From0(const Arr& x) {
    if (x.size() < 32)
        return x;
    return Gain(x, 8, 12, 4000, B2, Sign(4), true);
}

Arr Level1000From3320(const Arr& x) {
    if (x.size() < 3)
        return x;
    // Gain copies the first two values, and the running sum then goes on from the second: 10, 12,
    // 3, -1 becomes 10, 12, 15, 14.
    Arr g = Gain(x, 2, 9, 375, B2, Agree(1));
    Arr out = g;
    for (std::size_t i = 2; i < x.size(); ++i) out[i] = Add(out[i - 1], g[i]);
    return out;
}

Arr Level2000From0(const Arr& x) {
    if (x.size() < 32)
        return x;
    // Each stage rebuilds the input of the next, so the order B3, B2, B1 is fixed; the head is
    // integrated in the last stage alone.
    Arr a = Gain(x, 8, 12, 300, B3, Sign(4));
    a = Gain(a, 8, 12, 3000, B2, Sign(12));
    return Gain(a, 8, 12, 3900, B1, Sign(1), true);
}

Arr Level2000From3320(const Arr& x) {
    if (x.size() < 8)
        return x;
    Arr a = Gain(x, 5, 8, 0, B1, Agree(1));
    a = Gain(
        a, 5, 11, 64,
        [](const Arr& o, std::size_t i) {
            // Weights 1, -8, 8, -1, 1; starting at index 5 lets the oldest term reach index 0.
            return Add(Sub(Add(Sub(o[i - 1], Mul(8, o[i - 2])), Mul(8, o[i - 3])), o[i - 4]),
                       o[i - 5]);
        },
        Agree(1));
    a = Gain(a, 5, 9, 28, B3, Agree(1));
    a = Gain(a, 5, 9, 370, B2, Agree(1));
    return Gain(a, 5, 12, 3900, B1, Agree(1), true);
}

// The common end of levels 2000, 3000 and 4000 from 3800 on; start is where the copied head of the
// caller's own stages ends.
Arr TailFrom3800(const Arr& x, std::size_t start, int pairShift) {
    Arr a = Triple(x, start, SignRuleZeroPositive);
    a = Pair(a, start, pairShift, SignRuleZeroPositive, 2, SignRuleZeroPositive, -1);
    return Leak(a, start);
}

Arr Level2000From3800(const Arr& x) {
    if (x.size() < 8)
        return x;
    return TailFrom3800(x, 4, 10);
}

Arr Level3000From0(const Arr& x) {
    if (x.size() < 32)
        return x;
    Arr a = Gain(x, 8, 12, 0, B5, Sign(1));
    a = Gain(a, 8, 12, 0, B4, Sign(2));
    return Level2000From0(a);
}

Arr Level3000From3320(const Arr& x) {
    if (x.size() < 8)
        return x;
    Arr a = x;
    // One tap per stage, at distances 2 to 7. Each stage starts at its own d, the first index that
    // has a value d places back.
    for (std::size_t d = 2; d <= 7; ++d)
        a = Gain(
            a, d, 12, 0, [d](const Arr& o, std::size_t i) { return o[i - d]; }, Agree(12));
    return Level2000From3320(a);
}

Arr Level3000From3600(const Arr& x) {
    if (x.size() < 16)
        return x;
    const std::size_t start = 13;
    // Thirteen taps: + for an added term, and the sign a zero history value counts as.
    const int term[14] = {0, -1, 1, -1, -1, -1, -1, -1, -1, -1, 1, 1, 1, 1};
    const int zero[14] = {0, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1};
    Arr a = Start(x, start, false);
    i32 c[14] = {};
    for (std::size_t i = start; i < x.size(); ++i) {
        // The residual is one less than the coded value, for the sum and the adaptation alike, so
        // a coded 1 leaves the taps unchanged.
        const i32 r = Sub(x[i], 1);
        i32 v = r;
        for (int k = 1; k <= 13; ++k) {
            // Each product is shifted by itself: products of 200 and 100 give 0 + 0, whereas their
            // sum, 300 >> 8, would give 1.
            const i32 t = Mul(c[k], a[i - static_cast<std::size_t>(k)]) >> 8;
            v = term[k] > 0 ? Add(v, t) : Sub(v, t);
        }
        a[i] = v;
        if (r != 0) {
            for (int k = 1; k <= 13; ++k) {
                const i32 h = a[i - static_cast<std::size_t>(k)];
                const int z = h > 0 ? 1 : h < 0 ? -1 : zero[k];
                // The term's sign turns the step for subtracted taps: r = -4, tap 1 (term -1) and
                // h = 7 give (-1)(-1)(1) = +1, so more of that positive history is subtracted next
                // time.
                c[k] = Add(c[k], Sgn(r) * term[k] * z);
            }
        }
    }
    // Three terms shifted one by one.
    Arr b = Start(a, start, false);
    i32 ke = 64, kd = 28, kf = 16;
    for (std::size_t i = start; i < a.size(); ++i) {
        const i32 f = b[i - 1];
        const i32 d = Mul(2, Sub(b[i - 1], b[i - 2]));
        const i32 e = Add(b[i - 1], Mul(8, Sub(b[i - 3], b[i - 2])));
        b[i] = Add(Add(Add(a[i], Mul(kd, d) >> 9), Mul(kf, f) >> 9), Mul(ke, e) >> 11);
        ke = Add(ke, SignRule(a[i], e, 1));
        kd = Add(kd, SignRule(a[i], d, 1));
        kf = Add(kf, SignRule(a[i], f, 1));
    }
    // The pair-like stage, whose second term starts from 0.
    Arr c2 = Start(b, start, false);
    i32 k1 = 370, k2 = 0;
    for (std::size_t i = start; i < b.size(); ++i) {
        const i32 q = Sub(Mul(2, c2[i - 1]), c2[i - 2]);
        const i32 v = i == start ? 0 : c2[i - 1];
        c2[i] = Sub(Add(b[i], Mul(k1, q) >> 9), Mul(k2, v) >> 10);
        k1 = Add(k1, SameSignRule(b[i], q, 1));
        k2 = Add(k2, DifferRule(b[i], v, 1));
    }
    return Leak(c2, start);
}

// Sixteen taps on the stage's own outputs.
Arr SixteenTaps(const Arr& x, bool lowered, int shift, bool oddZeroNegative) {
    const std::size_t start = 16;
    Arr a = Start(x, start, false);
    i32 c[17] = {};
    for (std::size_t i = start; i < x.size(); ++i) {
        const i32 r = lowered ? Sub(x[i], 1) : x[i];
        i32 sum = 0;
        for (int k = 1; k <= 16; ++k) sum = Add(sum, Mul(c[k], a[i - static_cast<std::size_t>(k)]));
        a[i] = Sub(r, sum >> shift);
        if (r != 0) {
            for (int k = 1; k <= 16; ++k) {
                const i32 h = a[i - static_cast<std::size_t>(k)];
                // A zero history value counts as positive, or, with oddZeroNegative, as negative
                // at odd distances.
                const int z = h > 0 ? 1 : h < 0 ? -1 : (oddZeroNegative && k % 2 == 1 ? -1 : 1);
                // The taps are subtracted from the residual, so they move against agreement: r = 3
                // and h = 5 take a tap from 0 to -1, and positive history then raises the output.
                c[k] = Sub(c[k], Sgn(r) * z);
            }
        }
    }
    return a;
}

Arr Level3000From3700(const Arr& x) {
    if (x.size() < 20)
        return x;
    Arr a = SixteenTaps(x, true, 8, true);
    a = Triple(a, 16, SignRule);
    a = Pair(a, 16, 10, SameSignRule, 2, DifferRule, 1);
    return Leak(a, 16);
}

Arr Level3000From3800(const Arr& x) {
    if (x.size() < 20)
        return x;
    return TailFrom3800(SixteenTaps(x, false, 9, false), 16, 10);
}

// Offset stages of level 4000 below 3800 (a zero offset, or a short frame, copies).
Arr OffsetStage(const Arr& in, std::size_t start, i32 d, i32 m, int shift, bool subtract,
                i32 step) {
    if (d == 0 || in.size() <= start)
        return in;
    Arr out = Start(in, start, false);
    for (std::size_t i = start; i < in.size(); ++i) {
        const i32 p = out[i - static_cast<std::size_t>(d)];
        const i32 t = Mul(p, m) >> shift;
        out[i] = subtract ? Sub(in[i], t) : Add(in[i], t);
        if (step != 0)
            m = Add(m, Xor(p, in[i]) > 0 ? step : -step);
    }
    return out;
}

Arr TwoOffset(const Arr& in, i32 dA, i32 dB) {
    const std::size_t start = 64;
    if (dA == 0 || dB == 0 || in.size() <= start)
        return in;
    Arr out = Start(in, start, false);
    i32 mA = 64, mB = 64;
    for (std::size_t i = start; i < in.size(); ++i) {
        const i32 pa = out[i - static_cast<std::size_t>(dA)];
        const i32 pb = out[i - static_cast<std::size_t>(dB)];
        out[i] = Sub(Add(in[i], Mul(pa, mA) >> 9), Mul(pb, mB) >> 9);
        mA = Add(mA, AgreeRule(pa, in[i], 1));
        // This term is subtracted, so agreement lowers its gain, where it raises mA.
        mB = Add(mB, Xor(pb, in[i]) > 0 ? -1 : 1);
    }
    return out;
}

Arr Level4000Below3800(int version, const Arr& x, const Offsets& o) {
    Arr a = x;
    // The pairs are undone from the last one read to the first; a count of 0 still means one pair.
    for (int j = o.count; j >= 0; --j) {
        const i32 A = o.a[static_cast<std::size_t>(j)];
        const i32 B = o.b[static_cast<std::size_t>(j)];
        if (version < 3320) {
            // Before 3320 the factor is a fixed 1/8. From 3320 it starts there (512 / 4096) and
            // moves by 8 a step, downward in the subtracted A stage when history and input agree.
            a = OffsetStage(a, 64, A, 1, 3, true, 0);
            a = OffsetStage(a, 64, B, 1, 3, false, 0);
        } else if (version < 3600) {
            a = OffsetStage(a, 32, A, 512, 12, true, -8);
            a = OffsetStage(a, 32, B, 512, 12, false, 8);
        } else {
            a = TwoOffset(a, B, A);
        }
    }
    // At this level the From0 chain serves up to 3599, although level 3000 itself changes at 3320.
    if (version < 3600)
        return Level3000From0(a);
    return version < 3700 ? Level3000From3600(a) : Level3000From3700(a);
}

Arr Level4000From3800(int version, const Arr& x) {
    const bool wide = version >= 3830;
    const std::size_t n = wide ? 256 : 128;
    const int s1 = wide ? 12 : 11, s2 = wide ? 11 : 10;
    // The head of n values is copied, and at least 6 more must follow: 262 in all for the wide
    // form. Shorter frames pass unchanged.
    if (x.size() < n + 6)
        return x;
    Arr a = x;
    if (wide) {
        Arr out = Start(x, n, false);
        i32 c[9] = {};
        for (std::size_t i = n; i < x.size(); ++i) {
            i32 sum = 0;
            // These taps read the stage's input, not its output, and inputs before index n count
            // as 0, so the copied head has no part in the prediction.
            for (std::size_t k = 1; k <= 8; ++k)
                sum = Add(sum, Mul(c[k], i - k >= n ? x[i - k] : 0));
            out[i] = Sub(x[i], sum >> 9);
            if (x[i] != 0)
                for (std::size_t k = 1; k <= 8; ++k) {
                    const i32 h = i - k >= n ? x[i - k] : 0;
                    c[k] = Sub(c[k], Sgn(x[i]) * (h < 0 ? -1 : 1));
                }
        }
        a = out;
    }
    // The long filter: 16-bit weights on the low 16 bits of the last n outputs.
    Arr out = Start(a, n, false);
    std::vector<std::int16_t> V(a.size()), G(a.size()), Wt(n, 0);
    for (std::size_t j = 0; j < n; ++j) {
        V[j] = static_cast<std::int16_t>(static_cast<std::uint16_t>(out[j]));
        // Direction opposite to the sign, with zero as positive, judged on the full 32-bit output
        // and not on the 16 bits kept in V.
        G[j] = out[j] < 0 ? 1 : -1;
    }
    for (std::size_t i = n; i < a.size(); ++i) {
        // The sum is kept unsigned so that it may wrap modulo 2^32; each 16-bit product fits in 32
        // bits by itself.
        u32 dot = 0;
        for (std::size_t k = 0; k < n; ++k)
            dot += static_cast<u32>(static_cast<i32>(V[i - n + k]) * static_cast<i32>(Wt[k]));
        out[i] = Sub(a[i], static_cast<i32>(dot) >> s1);
        // The weights move by one after the output is formed: a positive input with positive
        // history lowers a weight, which raises later outputs because the dot product is
        // subtracted. A zero input leaves them alone, and they wrap at 16 bits.
        for (std::size_t k = 0; k < n; ++k) {
            if (a[i] > 0)
                Wt[k] = static_cast<std::int16_t>(static_cast<std::uint16_t>(Wt[k] + G[i - n + k]));
            if (a[i] < 0)
                Wt[k] = static_cast<std::int16_t>(static_cast<std::uint16_t>(Wt[k] - G[i - n + k]));
        }
        V[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(out[i]));
        G[i] = out[i] < 0 ? 1 : -1;
    }
    return TailFrom3800(out, n, s2);
}

}  // namespace

// Picks the chain by level and version; the offsets matter to level 4000 below 3800 alone.
// Level4000Below3800 and Level4000From3800 split the versions further themselves, so a new bound
// may have to go there instead.
std::vector<std::int32_t> LegacyReconstruct(int level, int version,
                                            const std::vector<std::int32_t>& values,
                                            const Offsets& offsets) {
    switch (level) {
        case 1000:
            return version < 3320 ? Level1000From0(values) : Level1000From3320(values);
        case 2000:
            if (version < 3320)
                return Level2000From0(values);
            return version < 3800 ? Level2000From3320(values) : Level2000From3800(values);
        case 3000:
            if (version < 3320)
                return Level3000From0(values);
            if (version < 3600)
                return Level3000From3320(values);
            if (version < 3700)
                return Level3000From3600(values);
            return version < 3800 ? Level3000From3700(values) : Level3000From3800(values);
        case 4000:
            return version < 3800 ? Level4000Below3800(version, values, offsets)
                                  : Level4000From3800(version, values);
        default:
            throw std::runtime_error("reference: no predictor for this level");
    }
}

}  // namespace reference
