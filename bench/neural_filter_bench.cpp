// Speed of the NN-filter stage and of whole stage predictors per value, on a deterministic
// audio-like signal, for every filter size the levels use.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "codec/decode/neural_filter.h"
#include "codec/decode/stage_predictor_3950.h"

namespace {

std::vector<std::int32_t> Residuals(std::size_t count) {
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0.0, 300.0);
    std::vector<std::int32_t> values(count);
    for (auto& v : values) v = static_cast<std::int32_t>(noise(random));
    return values;
}

void NeuralFilterReconstruct(benchmark::State& state) {
    const auto order = static_cast<std::int32_t>(state.range(0));
    const auto shift = static_cast<std::int32_t>(state.range(1));
    const std::vector<std::int32_t> input = Residuals(4096);
    ape::NeuralFilter filter(order, shift, 3990);
    filter.restart();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(filter.reconstruct(input[i]));
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(NeuralFilterReconstruct)
    ->Args({16, 11})
    ->Args({32, 10})
    ->Args({64, 11})
    ->Args({256, 13})
    ->Args({1280, 15});

void NeuralKernel(benchmark::State& state) {
    const auto order = static_cast<std::int32_t>(state.range(0));
    std::vector<std::int16_t> coef(static_cast<std::size_t>(order)), input(coef.size()),
        steps(coef.size());
    std::mt19937 random(2);
    for (std::size_t i = 0; i < coef.size(); ++i) {
        input[i] = static_cast<std::int16_t>(random());
        steps[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(random() % 65) - 32);
    }
    std::int32_t sign = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ape::NeuralDotAdapt_c(coef.data(), input.data(), steps.data(), order, sign));
        sign = -sign;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * order);
}
BENCHMARK(NeuralKernel)->Arg(16)->Arg(256)->Arg(1280);

void Predictor3950(benchmark::State& state) {
    const auto level = static_cast<std::int32_t>(state.range(0));
    const std::vector<std::int32_t> input = Residuals(4096);
    ape::StagePredictor3950 predictor(level, 3990);
    predictor.restart();
    std::size_t i = 0;
    std::int32_t last = 0;
    for (auto _ : state) {
        last = predictor.reconstruct(input[i], last);
        benchmark::DoNotOptimize(last);
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(Predictor3950)->Arg(1000)->Arg(2000)->Arg(3000)->Arg(4000)->Arg(5000);

}  // namespace
