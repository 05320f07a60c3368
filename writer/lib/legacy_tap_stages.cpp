// Multi-tap stages of the legacy chains, undone. Coefficients adapt only on the stage input
// and on history the writer already has, so each input is the wanted output less the same
// prediction the reader will form (taken with the coefficients before the value's change).
#include "writer/lib/legacy_tap_stages.h"

#include <algorithm>

#include "writer/lib/wrap_math.h"

namespace fixture {
namespace {

LegacySamples CopyHead(const LegacySamples& out, int start) {
    LegacySamples in(out.size());
    const std::size_t head = std::min(out.size(), static_cast<std::size_t>(start));
    std::copy(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(head), in.begin());
    return in;
}

}  // namespace

LegacySamples UndoThirteenTapStage(const LegacySamples& out) {
    // Per tap k = 1..13: whether its term is added, and the sign a zero history value takes.
    static const int kTerm[13] = {-1, 1, -1, -1, -1, -1, -1, -1, -1, 1, 1, 1, 1};
    static const int kZero[13] = {-1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1};
    const int start = 13;
    LegacySamples in = CopyHead(out, start);
    std::int32_t c[13] = {};
    for (std::size_t i = start; i < out.size(); ++i) {
        std::int32_t sum = 0;
        for (int k = 0; k < 13; ++k) {
            const std::int32_t term = Sar32(Mul32(c[k], out[i - 1 - k]), 8);
            sum = kTerm[k] > 0 ? Add32(sum, term) : Sub32(sum, term);
        }
        const std::int32_t r = Sub32(out[i], sum);
        in[i] = Add32(r, 1);  // the reader lowers every input by one first
        if (r == 0)
            continue;
        for (int k = 0; k < 13; ++k) {
            const std::int32_t h = out[i - 1 - k];
            const int z = h > 0 ? 1 : h < 0 ? -1 : kZero[k];
            c[k] = Add32(c[k], Sign(r) * kTerm[k] * z);
        }
    }
    return in;
}

LegacySamples UndoSixteenTapStage(SixteenTapKind kind, const LegacySamples& out) {
    const bool lowered = kind == SixteenTapKind::From3700;
    const int shift = lowered ? 8 : 9;
    const int start = 16;
    LegacySamples in = CopyHead(out, start);
    std::int32_t c[16] = {};
    for (std::size_t i = start; i < out.size(); ++i) {
        std::int32_t sum = 0;
        for (int k = 0; k < 16; ++k) sum = Add32(sum, Mul32(c[k], out[i - 1 - k]));
        const std::int32_t r = Add32(out[i], Sar32(sum, shift));
        in[i] = lowered ? Add32(r, 1) : r;
        if (r == 0)
            continue;
        for (int k = 0; k < 16; ++k) {
            const std::int32_t h = out[i - 1 - k];
            // Tap k + 1: odd taps count a zero as −1 in the earlier kind.
            const int zero = lowered && k % 2 == 0 ? -1 : 1;
            const int z = h > 0 ? 1 : h < 0 ? -1 : zero;
            c[k] = Sub32(c[k], Sign(r) * z);
        }
    }
    return in;
}

LegacySamples UndoEightTapStage(int start, const LegacySamples& out) {
    LegacySamples in = CopyHead(out, start);
    std::int32_t c[8] = {};
    for (std::size_t i = static_cast<std::size_t>(start); i < out.size(); ++i) {
        std::int32_t history[8];
        std::int32_t sum = 0;
        for (int k = 0; k < 8; ++k) {
            const std::size_t back = static_cast<std::size_t>(k) + 1;
            history[k] = i - back >= static_cast<std::size_t>(start) ? in[i - back] : 0;
            sum = Add32(sum, Mul32(c[k], history[k]));
        }
        const std::int32_t v = Add32(out[i], Sar32(sum, 9));
        in[i] = v;
        if (v == 0)
            continue;
        for (int k = 0; k < 8; ++k) c[k] = Sub32(c[k], Sign(v) * (history[k] < 0 ? -1 : 1));
    }
    return in;
}

LegacySamples UndoLongFilter(int taps, int shift, const LegacySamples& out) {
    const std::size_t n = out.size();
    const auto order = static_cast<std::size_t>(taps);
    LegacySamples in = CopyHead(out, taps);
    if (n <= order)
        return in;
    // Every output is known up front, so the reader's histories of low 16 bits and of signs
    // (+1 for a negative value, −1 otherwise) are whole arrays here.
    std::vector<std::int16_t> low(n), sign(n);
    for (std::size_t j = 0; j < n; ++j) {
        low[j] = static_cast<std::int16_t>(static_cast<std::uint16_t>(out[j]));
        sign[j] = out[j] < 0 ? 1 : -1;
    }
    std::vector<std::int16_t> weights(order, 0);
    for (std::size_t i = order; i < n; ++i) {
        const std::int16_t* v = &low[i - order];
        const std::int16_t* g = &sign[i - order];
        std::uint32_t dot = 0;
        for (std::size_t k = 0; k < order; ++k)
            dot += static_cast<std::uint32_t>(static_cast<std::int32_t>(v[k]) * weights[k]);
        const std::int32_t r = Add32(out[i], Sar32(static_cast<std::int32_t>(dot), shift));
        in[i] = r;
        if (r > 0) {
            for (std::size_t k = 0; k < order; ++k) weights[k] = Add16(weights[k], g[k]);
        } else if (r < 0) {
            for (std::size_t k = 0; k < order; ++k) weights[k] = Sub16(weights[k], g[k]);
        }
    }
    return in;
}

}  // namespace fixture
