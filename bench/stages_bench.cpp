// Speed of the stages around the NN filters, per value or per byte: the stage predictors'
// own step (the filters excluded), the sample writer's 16-bit stereo output, and the frame
// CRC by each of its kernels that this processor can run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bench/residuals.h"
#include "codec/decode/decode_kernels.h"
#include "codec/decode/sample_writer.h"
#include "codec/decode/stage_predictor_3930.h"
#include "codec/decode/stage_predictor_3950.h"

namespace {

using bench::Residuals;

// Runs two predictors in the crossed order of a stereo pair: y predicts with the last result of x,
// then x predicts with the new result of y. Each step therefore waits for the one before it, and
// the time measured is that of a dependent chain, not of independent calls. Both predictors need
// restart() before their first value.
template <typename Predictor>
void PredictorStage(benchmark::State& state) {
    const std::vector<std::int32_t> input = Residuals(4096);
    Predictor x(1000, 3990), y(1000, 3990);
    x.restart();
    y.restart();
    std::int32_t last = 0;
    for (auto _ : state) {
        // Values are taken in pairs, the even index for y and the odd one for x; the input length
        // must be even or i + 1 would pass the end.
        for (std::size_t i = 0; i < input.size(); i += 2) {
            const std::int32_t yv = y.predict(input[i], last);
            last = x.predict(input[i + 1], yv);
        }
        benchmark::DoNotOptimize(last);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input.size()));
}
BENCHMARK(PredictorStage<ape::StagePredictor3950>)->Name("PredictorStage/3950");
BENCHMARK(PredictorStage<ape::StagePredictor3930>)->Name("PredictorStage/3930");

void StereoOutput(benchmark::State& state) {
    const std::vector<std::int32_t> input = Residuals(4096);
    // Two values make one block of 4 bytes, so the output needs 2 bytes per value: 4096 values
    // give 2048 blocks and 8192 bytes.
    std::vector<unsigned char> out(input.size() * 2);
    ape::WaveFormatEx format{};
    format.nChannels = 2;
    format.wBitsPerSample = 16;
    const ape::SampleWriter writer;
    for (auto _ : state) {
        unsigned char* p = out.data();
        for (std::size_t i = 0; i < input.size(); i += 2, p += 4)
            writer.storeBlock(input[i], input[i + 1], format, p);
        benchmark::DoNotOptimize(out.data());
    }
    // An item here is a stereo block, not a value, hence the halved count: 2048 per pass.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input.size() / 2));
}
BENCHMARK(StereoOutput)->Name("SampleWriter/stereo16");

void Crc(benchmark::State& state, ape::Crc32Kernel kernel) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(state.range(0)));
    std::mt19937 random(4);
    for (auto& b : bytes) b = static_cast<unsigned char>(random());
    std::uint32_t crc = 0xFFFFFFFFU;
    for (auto _ : state) {
        // The result goes back in as the next starting value, so no call can be dropped or run
        // ahead of the one before it.
        crc = kernel(crc, bytes.data(), bytes.size());
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
// The baseline for the whole-buffer kernels: the same running CRC, carried on by one Crc32Update
// per byte.
void CrcBytewise(benchmark::State& state) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(state.range(0)));
    std::uint32_t crc = 0xFFFFFFFFU;
    for (auto _ : state) {
        for (unsigned char b : bytes) crc = ape::Crc32Update(crc, b);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(CrcBytewise)->Name("Crc32/bytewise")->Arg(4096);
BENCHMARK_CAPTURE(Crc, tables, &ape::Crc32Bytes_c)->Name("Crc32/tables")->Arg(4096);

}  // namespace

int main(int argc, char** argv) {
    // The clmul kernel is listed only if the highest level's set holds something other than the
    // table version. That is known only at run time, so it is registered here and not by a macro,
    // and it has to happen before the benchmarks are run.
    if (ape::KernelsForLevel(ape::CpuLevel::Avx512bw).crc32 != &ape::Crc32Bytes_c)
        benchmark::RegisterBenchmark("Crc32/clmul", Crc, &ape::Crc32Bytes_clmul)->Arg(4096);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
