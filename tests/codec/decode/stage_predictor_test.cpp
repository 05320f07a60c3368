// The stage predictors: supported levels, hand-computed first steps (pass-through, the
// integrator, the zero-as-positive rule of 3930 against the sign rule of 3950), and long runs
// of both kinds at every level against the unbounded reference, across history rolls.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "codec/decode/stage_predictor_3930.h"
#include "codec/decode/stage_predictor_3950.h"
#include "codec/decode/stage_reference.h"

namespace {

using stages_test::ReferencePredictor;

TEST(StagePredictorTest, SupportedLevels) {
    const struct {
        std::int32_t level, version;
        bool supported;
    } cases[] = {{1000, 3930, true},  {4000, 3930, true},  {5000, 3930, false}, {5000, 3949, false},
                 {5000, 3950, true},  {5000, 3990, true},  {0, 3990, false},    {1500, 3990, false},
                 {6000, 3990, false}, {-1000, 3990, false}};
    for (const auto& c : cases)
        EXPECT_EQ(ape::IsSupportedLevel(c.level, c.version), c.supported)
            << c.level << "@" << c.version;
}

TEST(StagePredictorTest, BothKindsBuildEveryLevel) {
    for (std::int32_t level : {1000, 2000, 3000, 4000}) {
        EXPECT_TRUE(ape::StagePredictor3930(level, 3930).valid()) << level;
        EXPECT_TRUE(ape::StagePredictor3950(level, 3990).valid()) << level;
    }
    EXPECT_TRUE(ape::StagePredictor3950(5000, 3950).valid());
}

template <typename P>
std::vector<std::int32_t> RunAll(P& p, const std::vector<std::int32_t>& residuals) {
    std::vector<std::int32_t> out;
    for (auto r : residuals) out.push_back(p.reconstruct(r, 0));
    return out;
}

// At level 1000 the first value passes through: every history element and the integrator
// are 0. The integrator then adds 31/32 of the last result, rounding toward minus infinity:
// after 32 a stage output of 0 gives 31, after -32 it gives -31. The residuals that give a
// stage output of 0 follow from the adapted taps: after +32 the taps are 361, 318, -108, 99
// and (361 * 32 + 318 * 32) >> 9 = 42; after -32 they are 359, 316, -110, 97 and
// (-359 * 32 - 316 * 32) >> 9 = -43.
TEST(StagePredictorTest, Predictor3930PassesThroughThenIntegrates) {
    const struct {
        std::int32_t first, second, expected;
    } cases[] = {{32, -42, 31}, {-32, 43, -31}};
    for (const auto& c : cases) {
        // restart() forgets all of it: the second run gives what the first gave.
        ape::StagePredictor3930 p(1000, 3930);
        for (int run = 0; run < 2; run++) {
            p.restart();
            EXPECT_EQ(p.reconstruct(c.first, 12345), c.first) << run;
            EXPECT_EQ(p.reconstruct(c.second, -999), c.expected) << run;
        }
    }
}

// 3930 counts a zero term as positive: after a first value of 1000 (all terms 0) every tap
// has risen by one, so the second value (residual 0) is (361 * 1000 + 318 * 1000) >> 9 = 1326
// plus 31/32 of 1000 (968). 3950 moves a tap only by the sign of a non-zero element: its
// taps stay 360 and 317, and (360 * 1000 + 317 * 1000) >> 10 = 661, plus 968.
TEST(StagePredictorTest, ZeroTermsAdaptDifferentlyByKind) {
    ape::StagePredictor3930 old(1000, 3930);
    old.restart();
    EXPECT_EQ(old.reconstruct(1000, 0), 1000);
    EXPECT_EQ(old.reconstruct(0, 0), 1326 + 968);

    ape::StagePredictor3950 current(1000, 3990);
    current.restart();
    EXPECT_EQ(current.reconstruct(1000, 0), 1000);
    EXPECT_EQ(current.reconstruct(0, 0), 661 + 968);
}

// The cross input reaches the output only through taps that adapt from 0: the first value
// ignores it, and a run with cross 0 throughout is a single-channel predictor.
TEST(StagePredictorTest, Predictor3950CrossStartsWithoutEffect) {
    ape::StagePredictor3950 p(1000, 3990);
    p.restart();
    EXPECT_EQ(p.reconstruct(7, 5000), 7);
    ape::StagePredictor3950 q(1000, 3990);
    q.restart();
    q.reconstruct(7, 0);
    // Second value: coefB[0] moved by sgn of the filtered cross value, so outputs differ.
    EXPECT_NE(p.reconstruct(100, 6000), q.reconstruct(100, 0));
}

TEST(StagePredictorTest, RestartGivesTheSameOutputsAgain) {
    std::mt19937 random(2);
    std::vector<std::int32_t> residuals(1500);
    for (auto& r : residuals) r = static_cast<std::int32_t>(random() % 2001) - 1000;
    ape::StagePredictor3950 p(5000, 3990);
    p.restart();
    const auto first = RunAll(p, residuals);
    p.restart();
    EXPECT_EQ(RunAll(p, residuals), first);
    ape::StagePredictor3930 q(4000, 3930);
    q.restart();
    const auto firstOld = RunAll(q, residuals);
    q.restart();
    EXPECT_EQ(RunAll(q, residuals), firstOld);
}

struct Case {
    std::int32_t level, version;
    std::int32_t magnitude;
};

// A channel pair as the frame decoder drives it: Y with the last X as cross, X with Y.
// Thousands of values roll the 512-value windows many times; the reference keeps everything.
TEST(StagePredictorTest, MatchUnboundedReferencesAtEveryLevel) {
    const Case cases[] = {
        {1000, 3930, 3000},    {2000, 3930, 3000}, {3000, 3940, 3000}, {4000, 3930, 3000},
        {1000, 3950, 3000},    {2000, 3990, 3000}, {3000, 3990, 3000}, {4000, 3950, 3000},
        {4000, 3990, 3000},    {5000, 3950, 3000}, {5000, 3990, 3000}, {5000, 3990, 1 << 30},
        {4000, 3930, 1 << 30},
    };
    std::mt19937 random(8);
    for (const auto& c : cases) {
        std::uniform_int_distribution<std::int32_t> pick(-c.magnitude, c.magnitude);
        const bool newKind = c.version >= 3950;
        // Level 5000 filters always use the newer rule.
        const int forced = c.level == 5000 ? 3980 : 0;
        ReferencePredictor refX(c.level, c.version, newKind, forced);
        ReferencePredictor refY(c.level, c.version, newKind, forced);
        std::unique_ptr<ape::StagePredictor3930> oldX, oldY;
        std::unique_ptr<ape::StagePredictor3950> newX, newY;
        if (newKind) {
            newX = std::make_unique<ape::StagePredictor3950>(c.level, c.version);
            newY = std::make_unique<ape::StagePredictor3950>(c.level, c.version);
            newX->restart();
            newY->restart();
        } else {
            oldX = std::make_unique<ape::StagePredictor3930>(c.level, c.version);
            oldY = std::make_unique<ape::StagePredictor3930>(c.level, c.version);
            oldX->restart();
            oldY->restart();
        }
        std::int32_t lastX = 0, lastRefX = 0;
        int mismatches = 0;
        for (int i = 0; i < 3000; ++i) {
            const std::int32_t rx = pick(random) / (i % 7 + 1), ry = pick(random) / (i % 3 + 1);
            std::int32_t x, y;
            if (newKind) {
                y = newY->reconstruct(ry, lastX);
                x = newX->reconstruct(rx, y);
            } else {
                x = oldX->reconstruct(rx, 0);
                y = oldY->reconstruct(ry, 0);
            }
            const std::int32_t refY2 = refY.run(ry, newKind ? lastRefX : 0);
            const std::int32_t refX2 = refX.run(rx, newKind ? refY2 : 0);
            mismatches += (x != refX2 || y != refY2) ? 1 : 0;
            lastX = x;
            lastRefX = refX2;
        }
        EXPECT_EQ(mismatches, 0) << c.level << "@" << c.version << " magnitude " << c.magnitude;
    }
}

// With cross 0 throughout, the cross-channel taps never move from 0 (every cross element is
// 0), so the predictor of 3950 is a single-channel one: a mono or X-only frame.
TEST(StagePredictorTest, Predictor3950WithCrossZeroIsSingleChannel) {
    for (std::int32_t level : {1000, 4000}) {
        ape::StagePredictor3950 p(level, 3990);
        p.restart();
        ReferencePredictor reference(level, 3990, true);
        std::mt19937 random(6);
        int mismatches = 0;
        for (int i = 0; i < 2000; ++i) {
            const std::int32_t r = static_cast<std::int32_t>(random() % 6001) - 3000;
            mismatches += p.reconstruct(r, 0) != reference.run(r, 0) ? 1 : 0;
        }
        EXPECT_EQ(mismatches, 0) << level;
    }
}

// A 3950 file at level 5000 gets the newer adaptation rule in all three filters: the
// reference with the file's version instead disagrees (so the comparison above can tell).
TEST(StagePredictorTest, Level5000ForcesTheNewerFilterRule) {
    ape::StagePredictor3950 p(5000, 3950);
    p.restart();
    ReferencePredictor unforced(5000, 3950, true, 0);
    std::mt19937 random(4);
    int mismatches = 0;
    for (int i = 0; i < 500; ++i) {
        const std::int32_t r = static_cast<std::int32_t>(random() % 2001) - 1000;
        mismatches += p.reconstruct(r, 0) != unforced.run(r, 0) ? 1 : 0;
    }
    EXPECT_GT(mismatches, 0);
}

}  // namespace
