// Forward stage predictors of the fixture writer. The decoder runs filters, then a short
// sign-adapted stage, then an integrator; this side undoes them in the opposite order:
// integrator, stage (prediction from past stage outputs only), then the filters from the
// first to the last, each handing its residual on as the next one's target.
#include "writer/lib/stage_encoder.h"

#include <stdexcept>
#include <vector>

#include "writer/lib/nn_filter_encoder.h"
#include "writer/lib/wrap_math.h"

namespace fixture {
namespace {

struct FilterParams {
    int order;
    int shift;
};

// Filters of a level, in the order filter1, filter2, filter3.
std::vector<FilterParams> FiltersOf(int level) {
    switch (level) {
        case 1000:
            return {};
        case 2000:
            return {{16, 11}};
        case 3000:
            return {{64, 11}};
        case 4000:
            return {{256, 13}, {32, 10}};
        case 5000:
            return {{1280, 15}, {256, 13}, {16, 11}};
        default:
            throw std::invalid_argument("unsupported compression level");
    }
}

class FilterChain {
public:
    FilterChain(int level, int version) {
        // Level 5000 always adapts by the newer rule, whatever the file's version.
        const int filterVersion = level == 5000 ? 3980 : version;
        for (const FilterParams& p : FiltersOf(level))
            m_filters.emplace_back(p.order, p.shift, filterVersion);
    }
    void restart() {
        for (NnFilterEncoder& f : m_filters) f.restart();
    }
    // The decoder runs the last filter first and filter1 last, so the stage's input is
    // filter1's output: start there.
    std::int32_t residualFor(std::int32_t value) {
        for (NnFilterEncoder& f : m_filters) value = f.residualFor(value);
        return value;
    }

private:
    std::vector<NnFilterEncoder> m_filters;
};

// Files from 3930 below 3950: four taps on the last stage output and its differences.
class StageEncoder3930 final : public StageEncoder {
public:
    StageEncoder3930(int level, int version) : m_filters(level, version) { restart(); }

    void restart() override {
        m_filters.restart();
        m_stage.assign(4, 0);
        m_coef[0] = 360;
        m_coef[1] = 317;
        m_coef[2] = -109;
        m_coef[3] = 98;
        m_lastOutput = 0;
    }

    std::int32_t residualFor(std::int32_t value, std::int32_t) override {
        const std::size_t n = m_stage.size();
        const std::int32_t h1 = m_stage[n - 1], h2 = m_stage[n - 2], h3 = m_stage[n - 3],
                           h4 = m_stage[n - 4];
        const std::int32_t terms[4] = {h1, Sub32(h1, h2), Sub32(h2, h3), Sub32(h3, h4)};
        std::int32_t sum = 0;
        for (int i = 0; i < 4; ++i) sum = Add32(sum, Mul32(m_coef[i], terms[i]));
        const std::int32_t stage = Sub32(value, Decay31(m_lastOutput));
        const std::int32_t a = Sub32(stage, Sar32(sum, 9));
        if (a != 0) {
            // A zero term counts as positive here.
            for (int i = 0; i < 4; ++i) {
                const std::int32_t dir = terms[i] >= 0 ? 1 : -1;
                m_coef[i] = a > 0 ? Add32(m_coef[i], dir) : Sub32(m_coef[i], dir);
            }
        }
        m_stage.push_back(stage);
        m_lastOutput = value;
        return m_filters.residualFor(a);
    }

private:
    FilterChain m_filters;
    std::vector<std::int32_t> m_stage;
    std::int32_t m_coef[4] = {};
    std::int32_t m_lastOutput = 0;
};

// Files from 3950: four taps on the own stage outputs and five on the other channel's
// filtered values, newest as a value, older ones as first differences.
class StageEncoder3950 final : public StageEncoder {
public:
    StageEncoder3950(int level, int version) : m_filters(level, version) { restart(); }

    void restart() override {
        m_filters.restart();
        m_stage.assign(4, 0);
        m_cross.assign(4, 0);
        const std::int32_t a[4] = {360, 317, -109, 98};
        for (int i = 0; i < 4; ++i) m_coefA[i] = a[i];
        for (std::int32_t& c : m_coefB) c = 0;
        m_lastOutput = 0;
        m_lastCross = 0;
    }

    std::int32_t residualFor(std::int32_t value, std::int32_t cross) override {
        const std::size_t n = m_stage.size();
        const std::int32_t s1 = m_stage[n - 1], s2 = m_stage[n - 2], s3 = m_stage[n - 3],
                           s4 = m_stage[n - 4];
        const std::int32_t termsA[4] = {s1, Sub32(s1, s2), Sub32(s2, s3), Sub32(s3, s4)};

        const std::int32_t f0 = Sub32(cross, Decay31(m_lastCross));
        m_lastCross = cross;
        const std::size_t m = m_cross.size();
        const std::int32_t f1 = m_cross[m - 1], f2 = m_cross[m - 2], f3 = m_cross[m - 3],
                           f4 = m_cross[m - 4];
        const std::int32_t termsB[5] = {f0, Sub32(f0, f1), Sub32(f1, f2), Sub32(f2, f3),
                                        Sub32(f3, f4)};

        std::int32_t pA = 0, pB = 0;
        for (int i = 0; i < 4; ++i) pA = Add32(pA, Mul32(m_coefA[i], termsA[i]));
        for (int i = 0; i < 5; ++i) pB = Add32(pB, Mul32(m_coefB[i], termsB[i]));
        const std::int32_t prediction = Sar32(Add32(pA, Sar32(pB, 1)), 10);

        const std::int32_t stage = Sub32(value, Decay31(m_lastOutput));
        const std::int32_t a = Sub32(stage, prediction);
        if (a != 0) {
            // Each tap moves by the sign of what it multiplied; a zero term leaves it alone.
            for (int i = 0; i < 4; ++i)
                m_coefA[i] =
                    a > 0 ? Add32(m_coefA[i], Sign(termsA[i])) : Sub32(m_coefA[i], Sign(termsA[i]));
            for (int i = 0; i < 5; ++i)
                m_coefB[i] =
                    a > 0 ? Add32(m_coefB[i], Sign(termsB[i])) : Sub32(m_coefB[i], Sign(termsB[i]));
        }
        m_stage.push_back(stage);
        m_cross.push_back(f0);
        m_lastOutput = value;
        return m_filters.residualFor(a);
    }

private:
    FilterChain m_filters;
    std::vector<std::int32_t> m_stage;
    std::vector<std::int32_t> m_cross;
    std::int32_t m_coefA[4] = {};
    std::int32_t m_coefB[5] = {};
    std::int32_t m_lastOutput = 0;
    std::int32_t m_lastCross = 0;
};

// Files from 3950 in the 64-bit arithmetic: the same stage, its history, taps and sums held in
// 64 bits so that nothing wraps; the prediction (shifted down to the residual's scale) is
// subtracted, and the integrator runs, in 32 bits. Each prediction is also made in 32 bits from
// the same history and taps, to tell the frames where the two part.
class WideStageEncoder3950 final : public StageEncoder {
public:
    WideStageEncoder3950(int level, int version) : m_filters(level, version) { restart(); }

    void restart() override {
        m_filters.restart();
        m_stage.assign(4, 0);
        m_cross.assign(4, 0);
        const std::int64_t a[4] = {360, 317, -109, 98};
        for (int i = 0; i < 4; ++i) m_coefA[i] = a[i];
        for (std::int64_t& c : m_coefB) c = 0;
        m_lastOutput = 0;
        m_lastCross = 0;
        m_overflowed = false;
    }

    std::int32_t residualFor(std::int32_t value, std::int32_t cross) override {
        const std::size_t n = m_stage.size();
        const std::int64_t s1 = m_stage[n - 1], s2 = m_stage[n - 2], s3 = m_stage[n - 3],
                           s4 = m_stage[n - 4];
        const std::int64_t termsA[4] = {s1, s1 - s2, s2 - s3, s3 - s4};

        const std::int64_t f0 = std::int64_t{cross} - Decay31(m_lastCross);
        m_lastCross = cross;
        const std::size_t m = m_cross.size();
        const std::int64_t f1 = m_cross[m - 1], f2 = m_cross[m - 2], f3 = m_cross[m - 3],
                           f4 = m_cross[m - 4];
        const std::int64_t termsB[5] = {f0, f0 - f1, f1 - f2, f2 - f3, f3 - f4};

        std::int64_t pA = 0, pB = 0;
        std::int32_t narrowA = 0, narrowB = 0;
        for (int i = 0; i < 4; ++i) {
            pA += m_coefA[i] * termsA[i];
            narrowA = Add32(narrowA, Mul32(Low32(m_coefA[i]), Low32(termsA[i])));
        }
        for (int i = 0; i < 5; ++i) {
            pB += m_coefB[i] * termsB[i];
            narrowB = Add32(narrowB, Mul32(Low32(m_coefB[i]), Low32(termsB[i])));
        }
        const std::int32_t prediction = Low32((pA + (pB >> 1)) >> 10);
        if (prediction != Sar32(Add32(narrowA, Sar32(narrowB, 1)), 10))
            m_overflowed = true;
        // A 32-bit stage moves a tap by the sign of an element's low 32 bits.
        for (const std::int64_t t : termsA)
            if (Sign64(t) != Sign(Low32(t)))
                m_overflowed = true;
        for (const std::int64_t t : termsB)
            if (Sign64(t) != Sign(Low32(t)))
                m_overflowed = true;

        const std::int32_t stage = Sub32(value, Decay31(m_lastOutput));
        const std::int32_t a = Sub32(stage, prediction);
        if (a != 0) {
            for (int i = 0; i < 4; ++i)
                m_coefA[i] += a > 0 ? Sign64(termsA[i]) : -Sign64(termsA[i]);
            for (int i = 0; i < 5; ++i)
                m_coefB[i] += a > 0 ? Sign64(termsB[i]) : -Sign64(termsB[i]);
        }
        m_stage.push_back(stage);
        m_cross.push_back(f0);
        m_lastOutput = value;
        return m_filters.residualFor(a);
    }

    bool overflowed() const override { return m_overflowed; }

private:
    static std::int32_t Low32(std::int64_t v) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
    }
    static std::int64_t Sign64(std::int64_t v) { return (v > 0 ? 1 : 0) - (v < 0 ? 1 : 0); }

    FilterChain m_filters;
    std::vector<std::int64_t> m_stage;
    std::vector<std::int64_t> m_cross;
    std::int64_t m_coefA[4] = {};
    std::int64_t m_coefB[5] = {};
    std::int32_t m_lastOutput = 0;
    std::int32_t m_lastCross = 0;
    bool m_overflowed = false;
};

}  // namespace

bool LevelSupported(int compressionLevel, int version) {
    switch (compressionLevel) {
        case 1000:
        case 2000:
        case 3000:
        case 4000:
            return version >= 3930;
        case 5000:
            return version >= 3950;
        default:
            return false;
    }
}

std::unique_ptr<StageEncoder> MakeStageEncoder(int compressionLevel, int version, bool wide) {
    if (!LevelSupported(compressionLevel, version))
        throw std::invalid_argument("compression level not supported by this version");
    if (wide && version < 3950)
        throw std::invalid_argument("the 64-bit stage arithmetic exists from version 3950 on");
    if (wide)
        return std::make_unique<WideStageEncoder3950>(compressionLevel, version);
    if (version >= 3950)
        return std::make_unique<StageEncoder3950>(compressionLevel, version);
    return std::make_unique<StageEncoder3930>(compressionLevel, version);
}

}  // namespace fixture
