// Speed of the NN filter per value for every kernel level this processor has: the kernel
// alone (one dot product and tap update of each order the levels use), and whole filters of
// each shape run over many values at once, as the frame decoder runs them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/residuals.h"
#include "codec/decode/decode_kernels.h"
#include "codec/decode/neural_filter.h"

namespace {

using bench::Residuals;

// Times one kernel call per iteration. The coefficients start at zero and are shared by the whole
// run, so a call works on what the calls before it left there, as it would inside a filter. The
// fixed seed gives the kernels of one order the same input and steps.
void Kernel(benchmark::State& state, ape::NeuralKernel kernel, std::int32_t order) {
    std::vector<std::int16_t> coef(static_cast<std::size_t>(order)), input(coef.size()),
        steps(coef.size());
    std::mt19937 random(2);
    for (std::size_t i = 0; i < coef.size(); ++i) {
        input[i] = static_cast<std::int16_t>(random());
        // The remainder is 0 to 64, so the step runs from -32 (remainder 0) to 32 (remainder 64).
        // The cast to a signed type comes before the subtraction, which would otherwise wrap below
        // zero.
        steps[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(random() % 65) - 32);
    }
    std::int32_t sign = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kernel(coef.data(), input.data(), steps.data(), order, sign));
        // Alternating 1 and -1 over the same steps keeps the updates from all pushing the
        // coefficients one way.
        sign = -sign;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * order);
}

void Filter(benchmark::State& state, ape::DecodeKernels kernels, std::int32_t order,
            std::int32_t shift) {
    const std::vector<std::int32_t> input = Residuals(4096);
    std::vector<std::int32_t> values(input.size());
    ape::NeuralFilter filter(order, shift, 3980, &kernels);
    filter.restart();
    for (auto _ : state) {
        // The run is rebuilt in place, so each pass needs a fresh copy; without it the filter
        // would be fed its own output. The sizes match, so the copy, which is timed too, allocates
        // nothing.
        values = input;
        filter.reconstructRun(values.data(), static_cast<std::int32_t>(values.size()));
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input.size()));
}

}  // namespace

int main(int argc, char** argv) {
    const struct {
        std::int32_t order, shift;
    } shapes[] = {{16, 11}, {32, 10}, {64, 11}, {256, 13}, {1280, 15}};
    for (int i = 0; i <= static_cast<int>(ape::DetectedCpuLevel()); ++i) {
        const auto level = static_cast<ape::CpuLevel>(i);
        const ape::DecodeKernels kernels = ape::KernelsForLevel(level);
        const ape::NeuralKernel kernel = kernels.neuralDotAdapt;
        const std::string name = ape::CpuLevelName(level);
        for (const auto& s : shapes) {
            // The lambdas capture by value because they run in RunSpecifiedBenchmarks, after this
            // loop's variables are gone.
            benchmark::RegisterBenchmark(
                ("NeuralKernel/" + name + "/" + std::to_string(s.order)).c_str(),
                [=](benchmark::State& st) { Kernel(st, kernel, s.order); });
            benchmark::RegisterBenchmark(
                ("NeuralFilterRun/" + name + "/" + std::to_string(s.order)).c_str(),
                [=](benchmark::State& st) { Filter(st, kernels, s.order, s.shift); });
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
