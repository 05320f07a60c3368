// Plain reference models of the NN filter and the two stage predictors for the tests, written
// from the rules with unbounded histories (every past value kept, zeros before the first) and
// 64-bit arithmetic reduced to 32 or 16 bits where the format wraps. Nothing here is fast.
#pragma once

#include <cstdint>
#include <vector>

namespace stages_test {

// Models the decoder one sample at a time: a residual passes through the filters in order, each
// taking the previous one's output, then through one of two adaptive predictors that ends in a
// leaky integrator. Filters and predictors carry state from call to call, so samples must be fed
// once each and in stream order. Predictions use the coefficients as they stood before the current
// sample, which then adapts them. Sums are gathered as unsigned 64-bit values, where overflow is
// defined, and cut to the format's width by the wrap helpers.
inline std::int32_t Wrap32(std::uint64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v & 0xFFFFFFFFU));
}
inline std::int32_t Wrap32(std::int64_t v) {
    return Wrap32(static_cast<std::uint64_t>(v));
}
inline std::int16_t Wrap16(std::int64_t v) {
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(static_cast<std::uint64_t>(v) & 0xFFFFU));
}
inline int Sgn(std::int64_t v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}
// The product wraps to 32 bits before the shift, so a large `last` changes sign: 2^27 gives -2^27,
// then -2^22. In the ordinary range 100 gives 3100 >> 5 = 96.
inline std::int32_t Integrate(std::int32_t value, std::int32_t last) {
    return Wrap32(static_cast<std::int64_t>(value) + (Wrap32(std::int64_t{31} * last) >> 5));
}

class ReferenceFilter {
public:
    ReferenceFilter(int order, int shift, int version)
        : m_order(order),
          m_shift(shift),
          m_version(version),
          m_coef(static_cast<std::size_t>(order)) {}

    // `t` indexes the current sample in both histories, which stay aligned because each call
    // appends one entry to each.
    std::int32_t run(std::int32_t a) {
        const auto t = static_cast<std::int64_t>(m_history.size());
        std::uint64_t dot = 0;
        for (int i = 0; i < m_order; ++i)
            dot += static_cast<std::uint64_t>(std::int64_t{m_coef[static_cast<std::size_t>(i)]} *
                                              at(m_history, t - m_order + i));
        // Adaptation follows the sign of the input, not of the output; a zero input leaves the
        // coefficients alone. Steps hold the negated sign, so with a > 0 a past positive output
        // (step -4) raises its coefficient by 4.
        for (int i = 0; i < m_order; ++i) {
            const std::int64_t s = at(m_steps, t - m_order + i);
            auto& c = m_coef[static_cast<std::size_t>(i)];
            if (a < 0)
                c = Wrap16(c + s);
            else if (a > 0)
                c = Wrap16(c - s);
        }
        // Adds half the divisor to round: 1024 for a shift of 11. The shift must be at least 1.
        const std::int32_t rounded = Wrap32(dot + (std::uint64_t{1} << (m_shift - 1)));
        const std::int32_t o = Wrap32(std::int64_t{a} + (rounded >> m_shift));
        // Only the history saturates; an output of 40000 is stored as 32767 but returned whole.
        m_history.push_back(o > 32767 ? 32767 : (o < -32768 ? -32768 : o));
        const std::int64_t mag = o < 0 ? -std::int64_t{o} : o;
        if (m_version >= 3980) {
            const std::int64_t avg = m_average;
            // With an average of 300, magnitudes above 900 give 32, above 400 give 16, 1 to 400
            // give 8, and 0 gives 0. The average is updated only afterwards.
            const int size = mag > 3 * avg ? 32 : mag > (4 * avg) / 3 ? 16 : mag > 0 ? 8 : 0;
            m_steps.push_back(-Sgn(o) * size);
            m_average = avg + (mag - avg) / 16;
            // Ages count from the entry just pushed at `t`, so a step of 32 falls to 16, 8 and 4
            // at ages 1, 2 and 8.
            for (std::int64_t age : {1, 2, 8}) halve(t - age);
        } else {
            m_steps.push_back(-Sgn(o) * 4);
            for (std::int64_t age : {4, 8}) halve(t - age);
        }
        return o;
    }
    const std::vector<std::int16_t>& coefficients() const { return m_coef; }

private:
    static std::int64_t at(const std::vector<std::int32_t>& v, std::int64_t i) {
        return i < 0 ? 0 : v[static_cast<std::size_t>(i)];
    }
    void halve(std::int64_t i) {
        if (i >= 0)
            m_steps[static_cast<std::size_t>(i)] >>= 1;
    }

    int m_order, m_shift, m_version;
    // All zero at first, so the first output equals the input.
    std::vector<std::int16_t> m_coef;
    std::vector<std::int32_t> m_history;  // saturated outputs
    std::vector<std::int32_t> m_steps;
    std::int64_t m_average = 0;
};

// Filters of a level in the order they run; `forcedVersion` 0 keeps the file's version.
inline std::vector<ReferenceFilter> ReferenceFilters(int level, int version, bool newKind,
                                                     int forcedVersion) {
    const int v = forcedVersion != 0 ? forcedVersion : version;
    switch (level) {
        case 2000:
            return {ReferenceFilter(16, 11, v)};
        case 3000:
            return {ReferenceFilter(64, 11, v)};
        case 4000:
            return {ReferenceFilter(32, 10, v), ReferenceFilter(256, 13, v)};
        case 5000:
            if (newKind)
                return {ReferenceFilter(16, 11, v), ReferenceFilter(256, 13, v),
                        ReferenceFilter(1280, 15, v)};
            // With no filters the residual reaches the predictor unchanged.
            return {};
        default:
            return {};
    }
}

class ReferencePredictor {
public:
    // newKind: the predictor of 3950 and later (cross-channel stage).
    ReferencePredictor(int level, int version, bool newKind, int forcedFilterVersion = 0)
        : m_newKind(newKind),
          m_filters(ReferenceFilters(level, version, newKind, forcedFilterVersion)) {}

    std::int32_t run(std::int32_t r, std::int32_t cross) {
        std::int32_t a = r;
        for (auto& f : m_filters) a = f.run(a);
        return m_newKind ? runNew(a, cross) : runOld(a);
    }

private:
    // `back` must be at least 1, since the current stage is pushed only after prediction.
    std::int64_t s(std::int64_t back) const {  // stage output `back` steps ago (1 = last)
        const auto i = static_cast<std::int64_t>(m_stages.size()) - back;
        return i < 0 ? 0 : m_stages[static_cast<std::size_t>(i)];
    }
    std::int64_t b(std::int64_t back) const {  // filtered cross input, 0 = this step's
        const auto i = static_cast<std::int64_t>(m_cross.size()) - 1 - back;
        return i < 0 ? 0 : m_cross[static_cast<std::size_t>(i)];
    }

    std::int32_t runOld(std::int32_t a) {
        const std::int64_t terms[4] = {s(1), Wrap32(s(1) - s(2)), Wrap32(s(2) - s(3)),
                                       Wrap32(s(3) - s(4))};
        std::uint64_t p = 0;
        for (int i = 0; i < 4; ++i) p += static_cast<std::uint64_t>(m_coefA[i] * terms[i]);
        const std::int32_t stage = Wrap32(std::int64_t{a} + (Wrap32(p) >> 9));
        for (int i = 0; i < 4; ++i) {
            // A zero term counts as positive here, while runNew leaves that coefficient unchanged.
            const int dir = terms[i] >= 0 ? 1 : -1;
            if (a > 0)
                m_coefA[i] = Wrap32(m_coefA[i] + dir);
            else if (a < 0)
                m_coefA[i] = Wrap32(m_coefA[i] - dir);
        }
        m_stages.push_back(stage);
        m_last = Integrate(stage, m_last);
        return m_last;
    }

    std::int32_t runNew(std::int32_t a, std::int32_t c) {
        // Must be pushed before the terms are built, as b(0) reads it. A steady input of 320
        // becomes 320 - 310 = 10.
        m_cross.push_back(Wrap32(std::int64_t{c} - (Wrap32(std::int64_t{31} * m_lastCross) >> 5)));
        m_lastCross = c;
        const std::int64_t ta[4] = {s(1), Wrap32(s(1) - s(2)), Wrap32(s(2) - s(3)),
                                    Wrap32(s(3) - s(4))};
        const std::int64_t tb[5] = {b(0), Wrap32(b(0) - b(1)), Wrap32(b(1) - b(2)),
                                    Wrap32(b(2) - b(3)), Wrap32(b(3) - b(4))};
        std::uint64_t pa = 0, pb = 0;
        for (int i = 0; i < 4; ++i) pa += static_cast<std::uint64_t>(m_coefA[i] * ta[i]);
        for (int i = 0; i < 5; ++i) pb += static_cast<std::uint64_t>(m_coefB[i] * tb[i]);
        // The cross sum counts half: pa = pb = 2048 gives 3072, and 3 after the shift by 10.
        const std::int32_t sum = Wrap32(std::int64_t{Wrap32(pa)} + (Wrap32(pb) >> 1));
        const std::int32_t stage = Wrap32(std::int64_t{a} + (sum >> 10));
        const int dir = Sgn(a);
        for (int i = 0; i < 4; ++i) m_coefA[i] = Wrap32(m_coefA[i] + dir * Sgn(ta[i]));
        for (int i = 0; i < 5; ++i) m_coefB[i] = Wrap32(m_coefB[i] + dir * Sgn(tb[i]));
        m_stages.push_back(stage);
        m_last = Integrate(stage, m_last);
        return m_last;
    }

    bool m_newKind;
    std::vector<ReferenceFilter> m_filters;
    // Held in 64 bits so that products with the terms don't overflow, though each update wraps to
    // 32.
    std::int64_t m_coefA[4] = {360, 317, -109, 98};
    std::int64_t m_coefB[5] = {0, 0, 0, 0, 0};
    std::vector<std::int32_t> m_stages;
    std::vector<std::int32_t> m_cross;
    std::int32_t m_lastCross = 0;
    std::int32_t m_last = 0;
};

}  // namespace stages_test
