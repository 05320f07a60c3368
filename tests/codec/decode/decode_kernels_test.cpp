// Every instruction-set variant of the decoder's kernels against the portable one, bit for
// bit: the NN kernel on random taps, histories and steps of every order up to 2048 with the
// 16-bit extremes, whole filters of the format's shapes (and every shift) under both
// adaptation rules with saturating outputs, and the CRC kernels over every short length and
// offset. A level this processor lacks is skipped, and the skip says which.
#include "codec/decode/decode_kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "codec/decode/neural_filter.h"

namespace {

using ape::CpuLevel;

const CpuLevel kVectorLevels[] = {CpuLevel::Sse2, CpuLevel::Sse41, CpuLevel::Avx2,
                                  CpuLevel::Avx512bw};

std::string LevelName(const testing::TestParamInfo<CpuLevel>& info) {
    std::string name = ape::CpuLevelName(info.param);
    for (auto& c : name)
        if (c == '.')
            c = '_';
    return name;
}

class KernelLevel : public testing::TestWithParam<CpuLevel> {
protected:
    // The kernels of the level under test; skips the test where the processor lacks it.
    ape::DecodeKernels kernels() {
        const ape::DecodeKernels k = ape::KernelsForLevel(GetParam());
        return k;
    }
    bool available() const {
        return static_cast<int>(GetParam()) <= static_cast<int>(ape::DetectedCpuLevel());
    }
};

#define SKIP_UNLESS_AVAILABLE()                                                                    \
    do {                                                                                           \
        if (!available())                                                                          \
            GTEST_SKIP() << "this processor has no " << ape::CpuLevelName(GetParam())              \
                         << " (it has " << ape::CpuLevelName(ape::DetectedCpuLevel()) << "): the " \
                         << ape::CpuLevelName(GetParam()) << " kernels did not run";               \
    } while (0)

// A 16-bit value that is one of the extremes one time in four.
std::int16_t Pick(std::mt19937& random) {
    switch (random() % 8) {
        case 0:
            return -32768;
        case 1:
            return 32767;
        default:
            return static_cast<std::int16_t>(random());
    }
}

TEST_P(KernelLevel, TheTableHandsOutTheLevelItNames) {
    SKIP_UNLESS_AVAILABLE();
    const ape::DecodeKernels k = kernels();
    EXPECT_EQ(k.level, GetParam());
    EXPECT_NE(k.neuralDotAdapt, &ape::NeuralDotAdapt_c);
}

TEST_P(KernelLevel, NeuralKernelMatchesTheScalarOneOnRandomStates) {
    SKIP_UNLESS_AVAILABLE();
    const ape::NeuralKernel kernel = kernels().neuralDotAdapt;
    std::mt19937 random(11);
    for (std::int32_t order = 16; order <= 2048; order += 16) {
        for (const std::int32_t residual : {1, -1, 0, 2147483647, -2147483647 - 1}) {
            // Misaligned by one element, as the sliding histories are most of the time.
            std::vector<std::int16_t> coef(static_cast<std::size_t>(order) + 1);
            std::vector<std::int16_t> input(coef.size()), steps(coef.size());
            for (std::size_t i = 0; i < coef.size(); ++i) {
                coef[i] = Pick(random);
                input[i] = Pick(random);
                steps[i] = Pick(random);
            }
            std::vector<std::int16_t> expected = coef;
            const std::int32_t dot = ape::NeuralDotAdapt_c(expected.data() + 1, input.data() + 1,
                                                           steps.data() + 1, order, residual);
            EXPECT_EQ(kernel(coef.data() + 1, input.data() + 1, steps.data() + 1, order, residual),
                      dot)
                << "order " << order << ", residual " << residual;
            ASSERT_EQ(coef, expected) << "order " << order << ", residual " << residual;
        }
    }
}

// The sum's one overflow inside a pair of products: (-32768)^2 twice is 2^31, which wraps.
TEST_P(KernelLevel, NeuralKernelWrapsLikeTheScalarOne) {
    SKIP_UNLESS_AVAILABLE();
    const ape::NeuralKernel kernel = kernels().neuralDotAdapt;
    for (const std::int16_t value : {std::int16_t{-32768}, std::int16_t{32767}}) {
        std::vector<std::int16_t> coef(1280, value), input(1280, -32768), steps(1280, -32768);
        std::vector<std::int16_t> expected = coef;
        const std::int32_t dot =
            ape::NeuralDotAdapt_c(expected.data(), input.data(), steps.data(), 1280, 5);
        EXPECT_EQ(kernel(coef.data(), input.data(), steps.data(), 1280, 5), dot);
        EXPECT_EQ(coef, expected);
    }
}

struct FilterShape {
    std::int32_t order, shift, version, magnitude;
};

// Whole filters: the same residuals through a filter on this level's kernel and one on the
// scalar kernel give the same outputs and taps, across many rolls of the histories; large
// magnitudes saturate the input history and make the sums wrap.
TEST_P(KernelLevel, FiltersOfEveryShapeMatchTheScalarOnes) {
    SKIP_UNLESS_AVAILABLE();
    const ape::DecodeKernels fastKernels = kernels();
    const ape::DecodeKernels scalar = ape::KernelsForLevel(CpuLevel::Scalar);
    std::vector<FilterShape> shapes;
    for (const std::int32_t version : {3950, 3980}) {
        for (const FilterShape s :
             {FilterShape{16, 11, 0, 3000}, FilterShape{32, 10, 0, 20000},
              FilterShape{64, 11, 0, 20000}, FilterShape{256, 13, 0, 70000},
              FilterShape{1280, 15, 0, 30000}, FilterShape{16, 11, 0, 1 << 30},
              FilterShape{1280, 15, 0, 1 << 30}})
            shapes.push_back({s.order, s.shift, version, s.magnitude});
        for (std::int32_t shift = 1; shift <= 30; ++shift)
            shapes.push_back({48, shift, version, 40000});
    }
    std::mt19937 random(7);
    for (const FilterShape& s : shapes) {
        ape::NeuralFilter fast(s.order, s.shift, s.version, &fastKernels);
        ape::NeuralFilter reference(s.order, s.shift, s.version, &scalar);
        fast.restart();
        reference.restart();
        std::uniform_int_distribution<std::int32_t> pick(-s.magnitude, s.magnitude);
        std::vector<std::int32_t> values(1500);
        std::int64_t signal = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            signal = (signal * 7) / 8 + pick(random) / 4;
            values[i] = i % 5 == 0 ? 0 : static_cast<std::int32_t>(signal);
        }
        std::vector<std::int32_t> expected = values;
        for (auto& v : expected) v = reference.reconstruct(v);
        // The run form on the fast filter, in uneven pieces.
        for (std::size_t at = 0; at < values.size();) {
            const std::size_t n = std::min<std::size_t>(values.size() - at, 1 + random() % 700);
            fast.reconstructRun(values.data() + at, static_cast<std::int32_t>(n));
            at += n;
        }
        EXPECT_EQ(values, expected) << s.order << "/" << s.shift << "/" << s.version;
        for (std::int32_t i = 0; i < s.order; ++i)
            ASSERT_EQ(fast.coefficients()[i], reference.coefficients()[i]);
    }
}

TEST_P(KernelLevel, CrcKernelMatchesFeedingByteByByte) {
    SKIP_UNLESS_AVAILABLE();
    const ape::Crc32Kernel crc = kernels().crc32;
    std::mt19937 random(3);
    std::vector<unsigned char> bytes(5000);
    for (auto& b : bytes) b = static_cast<unsigned char>(random());
    for (std::size_t offset = 0; offset < 16; ++offset) {
        for (std::size_t size = 0; size <= 300; ++size) {
            std::uint32_t expected = 0xFFFFFFFFU;
            for (std::size_t i = 0; i < size; ++i)
                expected = ape::Crc32Update(expected, bytes[offset + i]);
            ASSERT_EQ(crc(0xFFFFFFFFU, bytes.data() + offset, size), expected)
                << "offset " << offset << ", size " << size;
        }
    }
    std::uint32_t expected = 0x12345678U;
    for (unsigned char b : bytes) expected = ape::Crc32Update(expected, b);
    EXPECT_EQ(crc(0x12345678U, bytes.data(), bytes.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(Levels, KernelLevel, testing::ValuesIn(kVectorLevels), LevelName);

TEST(DecodeKernels, TheScalarLevelIsThePortableKernels) {
    const ape::DecodeKernels k = ape::KernelsForLevel(CpuLevel::Scalar);
    EXPECT_EQ(k.level, CpuLevel::Scalar);
    EXPECT_EQ(k.neuralDotAdapt, &ape::NeuralDotAdapt_c);
    EXPECT_EQ(k.crc32, &ape::Crc32Bytes_c);
}

TEST(DecodeKernels, NoLevelAboveTheProcessorsIsHandedOut) {
    const ape::DecodeKernels k = ape::KernelsForLevel(CpuLevel::Avx512bw);
    EXPECT_EQ(k.level, ape::DetectedCpuLevel());
    EXPECT_LE(static_cast<int>(ape::ActiveKernels().level),
              static_cast<int>(ape::DetectedCpuLevel()));
}

TEST(DecodeKernels, LevelNamesReadBack) {
    for (int i = 0; i < ape::kCpuLevelCount; ++i) {
        CpuLevel level = CpuLevel::Scalar;
        ASSERT_TRUE(ape::ParseCpuLevel(ape::CpuLevelName(static_cast<CpuLevel>(i)), &level));
        EXPECT_EQ(static_cast<int>(level), i);
    }
    CpuLevel level = CpuLevel::Sse2;
    EXPECT_FALSE(ape::ParseCpuLevel("avx3", &level));
    EXPECT_FALSE(ape::ParseCpuLevel("", &level));
    EXPECT_EQ(level, CpuLevel::Sse2);
}

}  // namespace
