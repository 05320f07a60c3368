// The legacy predictors: the variant chosen for each level and version band, the thresholds
// below which a frame is left as decoded, and hand-computed values of every chain on short
// frames: the start indices, bases and shifts, the adaptation rules with their treatment of
// 0, the 13- and 16-tap tables, the lowered inputs, the offsets of level 4000 below 3800 and
// the eight-tap stage and long filter from 3800.
#include "codec/legacy/legacy_predictor.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>
#include <vector>

#include "codec/legacy/legacy_predictors.h"

namespace {

using Values = std::vector<std::int32_t>;

std::unique_ptr<ape::LegacyPredictor> Make(std::int32_t level, std::int32_t version) {
    return std::unique_ptr<ape::LegacyPredictor>(ape::createLegacyPredictor(level, version));
}

// Runs the predictor of (level, version) over `input`; level 4000 takes `offsets`.
Values Reconstruct(std::int32_t level, std::int32_t version, Values input,
                   const ape::LegacyOffsets* offsets = nullptr) {
    const auto predictor = Make(level, version);
    EXPECT_TRUE(predictor) << level << " " << version;
    if (!predictor)
        return {};
    const auto count = static_cast<std::int32_t>(input.size());
    if (level == 4000)
        predictor->reconstructLevel4000(input.data(), count, offsets);
    else
        predictor->reconstruct(input.data(), count);
    return input;
}

Values Zeros(std::size_t n) {
    return Values(n, 0);
}

// `n` zeros with `at` set from index `from` on.
Values With(std::size_t n, std::size_t from, const Values& at) {
    Values v(n, 0);
    for (std::size_t i = 0; i < at.size(); ++i) v[from + i] = at[i];
    return v;
}

Values Join(Values a, const Values& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Values Noise(std::size_t n, std::uint32_t seed) {
    Values v(n);
    for (auto& x : v) {
        seed = seed * 1664525U + 1013904223U;
        x = static_cast<std::int32_t>(seed >> 20) - 2048;
    }
    return v;
}

TEST(LegacyPredictorChoice, VariantsByLevelAndVersionBand) {
    const struct {
        std::int32_t level, version;
        const std::type_info& type;
    } cases[] = {
        {1000, 0, typeid(ape::Level1000From0)},       {1000, 3319, typeid(ape::Level1000From0)},
        {1000, 3320, typeid(ape::Level1000From3320)}, {1000, 3920, typeid(ape::Level1000From3320)},
        {2000, 3319, typeid(ape::Level2000From0)},    {2000, 3320, typeid(ape::Level2000From3320)},
        {2000, 3799, typeid(ape::Level2000From3320)}, {2000, 3800, typeid(ape::Level2000From3800)},
        {3000, 3319, typeid(ape::Level3000From0)},    {3000, 3320, typeid(ape::Level3000From3320)},
        {3000, 3599, typeid(ape::Level3000From3320)}, {3000, 3600, typeid(ape::Level3000From3600)},
        {3000, 3699, typeid(ape::Level3000From3600)}, {3000, 3700, typeid(ape::Level3000From3700)},
        {3000, 3799, typeid(ape::Level3000From3700)}, {3000, 3800, typeid(ape::Level3000From3800)},
        {4000, 3319, typeid(ape::Level4000From0)},    {4000, 3320, typeid(ape::Level4000From3320)},
        {4000, 3600, typeid(ape::Level4000From3600)}, {4000, 3700, typeid(ape::Level4000From3700)},
        {4000, 3800, typeid(ape::Level4000From3800)}, {4000, 3920, typeid(ape::Level4000From3800)},
    };
    for (const auto& c : cases) {
        const auto predictor = Make(c.level, c.version);
        ASSERT_TRUE(predictor) << c.level << " " << c.version;
        const auto& object = *predictor;  // named, so that typeid has no call to evaluate
        EXPECT_EQ(typeid(object), c.type) << c.level << " " << c.version;
    }
    for (std::int32_t level : {0, 999, 1500, 5000}) EXPECT_FALSE(Make(level, 3800)) << level;
}

// Below its threshold a chain leaves the frame as decoded; at the threshold it changes it.
TEST(LegacyPredictorChoice, ShortFramesAreLeftAsDecoded) {
    const struct {
        std::int32_t level, version, threshold;
    } cases[] = {
        {1000, 3310, 32},  {1000, 3320, 3},   {2000, 3310, 32},  {2000, 3320, 8},
        {2000, 3800, 8},   {3000, 3310, 32},  {3000, 3320, 8},   {3000, 3600, 16},
        {3000, 3700, 20},  {3000, 3800, 20},  {4000, 3310, 32},  {4000, 3500, 32},
        {4000, 3600, 16},  {4000, 3700, 20},  {4000, 3800, 134}, {4000, 3829, 134},
        {4000, 3830, 262}, {4000, 3920, 262},
    };
    ape::LegacyOffsets none;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.version);
        const Values below = Noise(static_cast<std::size_t>(c.threshold - 1), 3);
        EXPECT_EQ(Reconstruct(c.level, c.version, below, &none), below);
        const Values at = Noise(static_cast<std::size_t>(c.threshold), 3);
        EXPECT_NE(Reconstruct(c.level, c.version, at, &none), at);
    }
}

// Values worked out by hand, stage by stage. `from` is the first output index compared.
struct HandCase {
    const char* what;
    std::int32_t level, version;
    Values input;
    std::size_t from;
    Values expected;
};

void Check(const HandCase& c) {
    SCOPED_TRACE(c.what);
    const Values out = Reconstruct(c.level, c.version, c.input);
    ASSERT_GE(out.size(), c.from + c.expected.size());
    EXPECT_EQ(Values(out.begin() + static_cast<std::ptrdiff_t>(c.from),
                     out.begin() + static_cast<std::ptrdiff_t>(c.from + c.expected.size())),
              c.expected);
}

TEST(LegacyPredictorValues, Levels1000And2000) {
    const HandCase cases[] = {
        // Running sums of the first 8; then + (4000 × (2 o[i-1] - o[i-2])) >> 12, with
        // arithmetic shifts (-4000 >> 12 is -1). A zero input leaves the gain at 4000.
        {"1000 from 0: eight ones",
         1000,
         3310,
         With(32, 0, Values(8, 1)),
         0,
         {1, 2, 3, 4, 5, 6, 7, 8, 8, 7, 5, 2, -1, -4, -7}},
        // The gain moves by 4 after index 8: up for r > 0 with a positive base, down for
        // r < 0; o[9] shows it: (4004 or 3996 or 4000) × base >> 12.
        {"1000 from 0: gain up", 1000, 3310, With(32, 7, {10000, 1}), 7, {10000, 19532, 28411}},
        {"1000 from 0: gain down", 1000, 3310, With(32, 7, {10000, -1}), 7, {10000, 19530, 28350}},
        {"1000 from 0: gain kept", 1000, 3310, With(32, 7, {10000, 0}), 7, {10000, 19531, 28380}},
        // g[2] = 5, the output 0, 0, 5; the gain rises to 376 (5 XOR 0 is positive), which
        // the fourth value shows: g[3] = (376 × 2000) >> 9 = 1468, x[3] = 1000 + 1468.
        {"1000 from 3320: 0 0 5", 1000, 3320, {0, 0, 5}, 0, {0, 0, 5}},
        {"1000 from 3320: gain up", 1000, 3320, {0, 0, 1000, 0}, 0, {0, 0, 1000, 2468}},
        // x[1] is not integrated: g[2] = (375 × (2 × 4 - 3)) >> 9 = 3, x[2] = 4 + 3.
        {"1000 from 3320: x[1] stays", 1000, 3320, {3, 4, 0}, 0, {3, 4, 7}},
        // Three stages from 8; a base of 0 counts as negative in the sign rule, so all three
        // gains fall after index 8, except the last stage's, whose base o[7] = 1 is positive:
        // 888 + 5976 + (3901 × 4096) >> 12.
        {"2000 from 0",
         2000,
         3310,
         With(32, 0, {1, 0, 0, 0, 0, 0, 0, 0, 4096}),
         0,
         {1, 1, 1, 1, 1, 1, 1, 1, 4096, 10765}},
        // All five stages over indices 5 to 7 (count 8).
        {"2000 from 3320", 2000, 3320, With(8, 5, {1000}), 0, {0, 0, 0, 0, 0, 1000, 2604, 3756}},
        // Triple, pair and leak stages from 4; 0 counts as positive.
        {"2000 from 3800", 2000, 3800, With(8, 4, {1000}), 0, {0, 0, 0, 0, 1000, 2599, 3825, 4545}},
    };
    for (const HandCase& c : cases) Check(c);
}

TEST(LegacyPredictorValues, Level3000) {
    const HandCase cases[] = {
        // B5 and B4 gains start at 0 and fall by 1 and 2 after index 8: o[9] = -5, then -13,
        // before the level-2000 chain: 10765 - 13 - 2.
        {"3000 from 0", 3000, 3310, With(32, 8, {4096}), 8, {4096, 10750}},
        // The offset stages d = 2..7, then the level-2000 chain of 3320.
        {"3000 from 3320",
         3000,
         3320,
         With(8, 2, {1000}),
         0,
         {0, 0, 1000, 1000, 1000, 1250, 1641, 1918}},
        // Every input from index 13 on is lowered by one: zeros become -1 in the 13-tap stage,
        // and a zero output counts as the table says for each tap.
        {"3000 from 3600: zeros",
         3000,
         3600,
         Zeros(30),
         12,
         {0, -1, -6, -16, -29, -43, -56, -68, -75, -76, -69, -56, -42, -30, -25, -27, -34, -42}},
        {"3000 from 3600: one value", 3000, 3600, With(16, 12, {100}), 12, {100, 255, 370, 433}},
        {"3000 from 3600: signs",
         3000,
         3600,
         With(16, 12, {100, -3, 0, 2}),
         12,
         {100, 252, 362, 422}},
        {"3000 from 3700: zeros", 3000, 3700, Zeros(36), 15, {0,    -1,   -5,  -12, -21,  -32,
                                                              -43,  -53,  -61, -68, -74,  -79,
                                                              -83,  -87,  -92, -98, -103, -109,
                                                              -116, -123, -129}},
        {"3000 from 3700: one value",
         3000,
         3700,
         With(20, 15, {1000}),
         15,
         {1000, 2586, 3796, 4510, 4815}},
        {"3000 from 3700: signs",
         3000,
         3700,
         With(20, 15, {1000, 3, -2, 0, 7}),
         15,
         {1000, 2589, 3796, 4491, 4788}},
        // From 3800 the input is not lowered: zeros stay zeros.
        {"3000 from 3800: zeros", 3000, 3800, Zeros(20), 0, Zeros(20)},
        {"3000 from 3800: one value",
         3000,
         3800,
         With(20, 15, {1000}),
         15,
         {1000, 2587, 3797, 4501, 4804}},
        {"3000 from 3800: signs",
         3000,
         3800,
         With(20, 15, {1000, 3, -2, 0, 7}),
         15,
         {1000, 2590, 3797, 4493, 4800}},
        // Values of both signs everywhere, so that every tap of the 13- and 16-tap tables and
        // every zero rule shows in the result (worked out step by step, like the others).
        {"3000 from 3600: noise",
         3000,
         3600,
         Noise(40, 21),
         13,
         {-6976, -3146, 261,   3683,  7857,   11406,  12165,  8972,   3439,
          -2127, -5352, -6050, -4813, -2034,  2118,   5927,   6350,   4873,
          2424,  -364,  -4108, -8269, -13220, -17293, -19291, -18177, -14278}},
        {"3000 from 3700: noise", 3000, 3700, Noise(40, 21), 16, {-6186,  -4779,  -2397,  -1040,
                                                                  -2527,  -6022,  -9671,  -11441,
                                                                  -11374, -9977,  -7438,  -3748,
                                                                  -505,   -548,   -2184,  -4561,
                                                                  -7032,  -10244, -13735, -17956,
                                                                  -21327, -22783, -21349, -17355}},
        // Silence, then values of both signs: every tap multiplies a 0 output first, so the
        // zero rule of each tap shows in the later samples.
        {"3000 from 3600: silence, then noise",
         3000,
         3600,
         Join(Zeros(13), Noise(47, 31)),
         40,
         {15287, 15368, 14115, 11954, 11353, 10998, 8660, 5263,  1501, -3276,
          -6843, -6438, -5295, -3202, 976,   6585,  9489, 10498, 9648, 6231}},
        {"3000 from 3700: silence, then noise",
         3000,
         3700,
         Join(Zeros(16), Noise(44, 31)),
         40,
         {9520, 11779, 14378, 15486, 15591, 14248, 12043, 11402, 11027, 8716,
          5307, 1562,  -3153, -6779, -6521, -5435, -3313, 882,   6553,  9610}},
        {"3000 from 3800: silence, then noise",
         3000,
         3800,
         Join(Zeros(16), Noise(44, 31)),
         40,
         {9651, 11732, 14106, 14985, 14983, 13633, 11406, 10761, 10389, 8101,
          4725, 971,   -3771, -7299, -6879, -5684, -3454, 758,   6402,  9320}},
        {"3000 from 3800: noise", 3000, 3800, Noise(40, 21), 16, {-6185,  -4775,  -2391,  -1031,
                                                                  -2519,  -6017,  -9674,  -11471,
                                                                  -11455, -10141, -7697,  -4088,
                                                                  -859,   -793,   -2243,  -4423,
                                                                  -6773,  -9958,  -13541, -17991,
                                                                  -21635, -23352, -22053, -18086}},
    };
    for (const HandCase& c : cases) Check(c);
}

ape::LegacyOffsets Pairs(const std::vector<std::pair<std::int32_t, std::int32_t>>& pairs) {
    ape::LegacyOffsets offsets;
    offsets.count = static_cast<std::int32_t>(pairs.size()) - 1;
    for (std::size_t j = 0; j < pairs.size(); ++j) {
        offsets.offsetsB[j] = pairs[j].first;
        offsets.offsetsA[j] = pairs[j].second;
    }
    return offsets;
}

// Level 4000 below 3800: the offset stages are worked out by hand into `staged`; the chain
// that follows them must then give what the level-3000 predictor gives for `staged`.
TEST(LegacyPredictorValues, Level4000OffsetStages) {
    const struct {
        const char* what;
        std::int32_t version;
        Values input;
        ape::LegacyOffsets offsets;
        Values staged;
        std::int32_t chainVersion;  // the level-3000 chain that ends the variant
    } cases[] = {
        // Frames of 64 values or fewer pass every offset stage unchanged.
        {"below 3320, 64 values", 3310, Noise(64, 5), Pairs({{3, 9}, {17, 40}}), Noise(64, 5),
         3310},
        {"a pair of zero offsets", 3310, Noise(100, 6), Pairs({{0, 0}}), Noise(100, 6), 3310},
        // Shift-subtract by A = 1 from 64: o[64] = 0 - (80 >> 3), o[65] = 0 - (-10 >> 3).
        {"shift-subtract", 3310, With(66, 63, {80}), Pairs({{0, 1}}), With(66, 63, {80, -10, 2}),
         3310},
        // Pair 1 (subtract A = 1) before pair 0 (add B = 2): o[65] = 2 + (80 >> 3) and
        // o[66] = 0 + (-10 >> 3); the other order would end in -1.
        {"pairs from the last", 3310, With(67, 63, {80}), Pairs({{2, 0}, {0, 1}}),
         With(67, 63, {80, -10, 12, -2}), 3310},
        // Gain-subtract by A = 1 from 32: -(4096 × 512) >> 12, then the gain falls to 504.
        // It ends with the chain of the versions below 3320.
        {"gain-subtract", 3320, With(34, 31, {4096}), Pairs({{0, 1}}),
         With(34, 31, {4096, -512, 63}), 3310},
        {"gain-add", 3599, With(34, 31, {4096}), Pairs({{1, 0}}), With(34, 31, {4096, 512, 65}),
         3310},
        // Two offsets, dA = B = 1 and dB = A = 2: (1024 × 64) >> 9 - (512 × 64) >> 9, then
        // (64 × 65) >> 9 - (1024 × 63) >> 9.
        {"two offsets, 3600", 3600, With(66, 62, {512, 1024}), Pairs({{1, 2}}),
         With(66, 62, {512, 1024, 64, -118}), 3600},
        {"two offsets, 3700", 3700, With(66, 62, {512, 1024}), Pairs({{1, 2}}),
         With(66, 62, {512, 1024, 64, -118}), 3700},
        {"two offsets, one of them 0", 3600, With(66, 62, {512, 1024}), Pairs({{1, 0}}),
         With(66, 62, {512, 1024}), 3600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Reconstruct(4000, c.version, c.input, &c.offsets),
                  Reconstruct(3000, c.chainVersion, c.staged));
    }
}

TEST(LegacyPredictorValues, Level4000From3800) {
    const struct {
        const char* what;
        std::int32_t version;
        Values input;
        std::size_t from;
        Values expected;
    } cases[] = {
        {"zeros", 3830, Zeros(300), 0, Zeros(300)},
        // 128 taps, no eight-tap stage: at index 128 the weights are 0 (o = 5), then all of
        // them fall to -1 (5 > 0, every output so far 0 or more); 0 inputs leave them there.
        // The first 128 values come out as their running sums.
        {"128 taps",
         3820,
         With(134, 127, {1000, 5}),
         126,
         {0, 1000, 2592, 3804, 4505, 4806, 4603, 4007}},
        // 256 taps after the eight-tap stage, whose history starts empty at index 256: the 0
        // at 257 becomes 0 - (-1 × 5) >> 9 = 1 (the 1000 at 255 is not in its history).
        {"256 taps",
         3830,
         With(262, 255, {1000, 5}),
         254,
         {0, 1000, 1869, 1765, 1477, 1470, 1438, 1334}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Values out = Reconstruct(4000, c.version, c.input);
        EXPECT_EQ(Values(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.from)),
                  Zeros(c.from));
        EXPECT_EQ(Values(out.begin() + static_cast<std::ptrdiff_t>(c.from), out.end()), c.expected);
    }
}

// Longer frames of both signs: the last outputs and the wrapping sum of all of them.
TEST(LegacyPredictorValues, Level4000From3800OverLongerFrames) {
    const struct {
        std::int32_t version;
        std::size_t count;
        std::uint32_t seed;
        Values tail;
        std::int32_t sum;
    } cases[] = {
        {3820, 200, 22, {-37321, -38558, -37207, -32195, -26268, -23801, -23538, -23229}, -6634},
        {3830, 300, 23, {-12795, -12127, -9745, -7910, -9297, -12687, -12771, -9756}, -3143654},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const Values out = Reconstruct(4000, c.version, Noise(c.count, c.seed));
        EXPECT_EQ(Values(out.end() - 8, out.end()), c.tail);
        std::uint32_t sum = 0;
        for (std::int32_t v : out) sum += static_cast<std::uint32_t>(v);
        EXPECT_EQ(static_cast<std::int32_t>(sum), c.sum);
    }
}

// Nothing carries over from one call to the next: the same frame gives the same samples.
TEST(LegacyPredictorValues, EveryCallStartsAfresh) {
    for (const auto& lv :
         {std::pair<int, int>{3000, 3700}, {3000, 3600}, {4000, 3830}, {4000, 3810}}) {
        SCOPED_TRACE(testing::Message() << lv.first << " " << lv.second);
        const auto predictor = Make(lv.first, lv.second);
        ASSERT_TRUE(predictor);
        const auto apply = [&](Values v) {
            if (lv.first == 4000)
                predictor->reconstructLevel4000(v.data(), static_cast<std::int32_t>(v.size()),
                                                nullptr);
            else
                predictor->reconstruct(v.data(), static_cast<std::int32_t>(v.size()));
            return v;
        };
        const Values input = Noise(2000, 11);
        const Values first = apply(input);
        EXPECT_NE(first, input);
        EXPECT_EQ(apply(input), first);
    }
}

}  // namespace
