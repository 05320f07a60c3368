// The NN filter: hand-computed sequences that pin the rounding, the saturation of the input
// history, the step sizes of both adaptation rules; and long runs against an unbounded
// reference over every order and both rules, across the rolls of the histories; the newer
// rule's step against its definition at every boundary of its tests.
#include "codec/decode/neural_filter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "codec/decode/neural_step.h"
#include "codec/decode/stage_reference.h"

namespace {

using stages_test::ReferenceFilter;

TEST(NeuralFilterTest, OrderMustBeAPositiveMultipleOf16) {
    for (std::int32_t order : {0, -16, 8, 24, 100})
        EXPECT_FALSE(ape::NeuralFilter(order, 11, 3990).valid()) << order;
    for (std::int32_t order : {16, 32, 64, 256, 1280})
        EXPECT_TRUE(ape::NeuralFilter(order, 11, 3990).valid()) << order;
}

TEST(NeuralFilterTest, FirstValueAfterRestartPassesThrough) {
    ape::NeuralFilter filter(16, 11, 3990);
    filter.restart();
    EXPECT_EQ(filter.reconstruct(-1234), -1234);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(filter.coefficients()[i], 0) << i;
}

// Older rule (steps of 4): after the outputs 1 and a, tap 15 holds 4 * sgn(a), so the third
// value's prediction is 4 * |a| with a saturated to 16 bits: (4 * 32767 + 1024) >> 11 and
// (4 * 32768 + 1024) >> 11 are both 64, where the unsaturated 40000 would give 78. The
// outputs themselves are not clamped.
TEST(NeuralFilterTest, InputHistorySaturatesTo16Bits) {
    for (std::int32_t big : {40000, -40000}) {
        ape::NeuralFilter filter(16, 11, 3950);
        filter.restart();
        EXPECT_EQ(filter.reconstruct(1), 1);
        EXPECT_EQ(filter.reconstruct(big), big);
        EXPECT_EQ(filter.coefficients()[15], big > 0 ? 4 : -4);
        EXPECT_EQ(filter.reconstruct(0), 64) << big;
    }
}

// Rounding of the prediction: tap 15 = 4 and a last output of 256 give d = 1024, which adds
// (1024 + 1024) >> 11 = 1; 255 gives d = 1020, which adds 0.
TEST(NeuralFilterTest, PredictionRoundsHalfUp) {
    for (auto c : {std::pair<std::int32_t, std::int32_t>{256, 1}, {255, 0}}) {
        ape::NeuralFilter filter(16, 11, 3950);
        filter.restart();
        filter.reconstruct(1);
        filter.reconstruct(c.first);
        EXPECT_EQ(filter.reconstruct(0), c.second) << c.first;
    }
}

// Rule of 3980: output 100 against average 0 steps by 32 (average 100/16 = 6); output 1 is
// not above 3*6 nor 24/3, so 8; the first step is halved at age 1 (-32 -> -16). After the
// third value (positive residual) tap 15 = 32 + 8 and tap 14 = 16.
TEST(NeuralFilterTest, NewerRuleStepsBy32_16_8AndHalvesAtAges1_2_8) {
    ape::NeuralFilter filter(16, 11, 3980);
    filter.restart();
    filter.reconstruct(100);
    filter.reconstruct(1);
    EXPECT_EQ(filter.coefficients()[15], 32);
    filter.reconstruct(1);
    EXPECT_EQ(filter.coefficients()[15], 40);
    EXPECT_EQ(filter.coefficients()[14], 16);
    EXPECT_EQ(filter.coefficients()[13], 0);
    // The older rule on the same values: steps of 4 halved at ages 4 and 8 only.
    ape::NeuralFilter old(16, 11, 3979);
    old.restart();
    old.reconstruct(100);
    old.reconstruct(1);
    old.reconstruct(1);
    EXPECT_EQ(old.coefficients()[15], 8);
    EXPECT_EQ(old.coefficients()[14], 4);
}

// restart really clears: the same values give the same outputs again.
TEST(NeuralFilterTest, RestartForgetsEverything) {
    ape::NeuralFilter filter(32, 10, 3980);
    std::mt19937 random(3);
    std::vector<std::int32_t> input(700);
    for (auto& v : input) v = static_cast<std::int32_t>(random() % 4001) - 2000;
    std::vector<std::int32_t> first, second;
    filter.restart();
    for (auto v : input) first.push_back(filter.reconstruct(v));
    filter.restart();
    for (auto v : input) second.push_back(filter.reconstruct(v));
    EXPECT_EQ(first, second);
}

struct LongRun {
    std::int32_t order, shift, version, magnitude;
};

// Thousands of values: many rolls of the 512-value window, against the unbounded reference.
// Large inputs make the sums wrap and the history saturate.
TEST(NeuralFilterTest, MatchesAnUnboundedReference) {
    const LongRun cases[] = {
        {16, 11, 3950, 3000},    {16, 11, 3990, 3000},    {32, 10, 3950, 20000},
        {64, 11, 3990, 20000},   {256, 13, 3950, 5000},   {256, 13, 3990, 70000},
        {1280, 15, 3980, 30000}, {16, 11, 3990, 1 << 30}, {1280, 15, 3950, 1 << 30},
    };
    std::mt19937 random(5);
    for (const auto& c : cases) {
        ape::NeuralFilter filter(c.order, c.shift, c.version);
        ReferenceFilter reference(c.order, c.shift, c.version);
        filter.restart();
        std::uniform_int_distribution<std::int32_t> pick(-c.magnitude, c.magnitude);
        std::int64_t signal = 0;
        int mismatches = 0;
        for (int i = 0; i < 4000; ++i) {
            // A slowly moving signal plus noise, so the prediction has something to learn.
            signal = (signal * 7) / 8 + pick(random) / 4;
            const auto residual = static_cast<std::int32_t>(i % 5 == 0 ? 0 : signal);
            mismatches += filter.reconstruct(residual) != reference.run(residual) ? 1 : 0;
        }
        EXPECT_EQ(mismatches, 0) << c.order << "/" << c.version << "/" << c.magnitude;
        for (int i = 0; i < c.order; ++i)
            ASSERT_EQ(filter.coefficients()[i],
                      reference.coefficients()[static_cast<std::size_t>(i)]);
    }
}

// The kernel on its own: the dot product uses the taps before their update, which is
// skipped for a zero residual and wraps in 16 bits.
TEST(NeuralFilterTest, KernelDotsThenAdapts) {
    std::int16_t coef[16] = {}, input[16] = {}, steps[16] = {};
    coef[0] = 32767;
    coef[15] = -2;
    input[0] = 2;
    input[15] = 5;
    steps[0] = -1;
    steps[15] = 3;
    EXPECT_EQ(ape::NeuralDotAdapt_c(coef, input, steps, 16, 0), 65534 - 10);
    EXPECT_EQ(coef[0], 32767);
    EXPECT_EQ(ape::NeuralDotAdapt_c(coef, input, steps, 16, 7), 65534 - 10);
    EXPECT_EQ(coef[0], -32768);  // 32767 - (-1) wraps
    EXPECT_EQ(coef[15], -5);
    EXPECT_EQ(ape::NeuralDotAdapt_c(coef, input, steps, 16, -7), -65536 - 25);
    EXPECT_EQ(coef[0], 32767);
    EXPECT_EQ(coef[15], -2);
}

// The newer rule's step and average against the rule as it reads (M > 3 A, M > (4 A) / 3
// rounded down, M > 0), at and beside both boundaries of every average up to 3000 and of
// large ones up to the largest the average can reach, and at the outputs of extreme size.
TEST(NeuralFilterTest, NewerRuleStepMatchesItsDefinitionAtEveryBoundary) {
    std::vector<std::int64_t> averages;
    for (std::int64_t a = 0; a <= 3000; ++a) averages.push_back(a);
    for (std::int64_t a :
         {715827882LL, 715827883LL, 1610612735LL, 1610612736LL, 2147483646LL, 2147483647LL})
        averages.push_back(a);
    int mismatches = 0;
    for (const std::int64_t a : averages) {
        std::vector<std::int64_t> magnitudes = {0, 1, 2, 2147483647LL, 2147483648LL};
        for (const std::int64_t edge : {3 * a, (4 * a) / 3})
            for (std::int64_t m = edge - 1; m <= edge + 1; ++m)
                if (m >= 0 && m <= 2147483648LL)
                    magnitudes.push_back(m);
        for (const std::int64_t m : magnitudes) {
            for (const std::int64_t sign : {1, -1}) {
                if (sign * m < -2147483648LL || sign * m > 2147483647LL)
                    continue;
                const auto output = static_cast<std::int32_t>(sign * m);
                const int size = m > 3 * a ? 32 : m > (4 * a) / 3 ? 16 : m > 0 ? 8 : 0;
                const std::int64_t step = output > 0 ? -size : output < 0 ? size : 0;
                const std::int64_t average = a + (m - a) / 16;
                auto kept = static_cast<std::int32_t>(a);
                const std::int16_t got = ape::NewRuleStep(output, kept);
                mismatches += got != step || kept != average ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
