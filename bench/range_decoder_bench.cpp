// Speed of decodeResidual on a realistic coded stream: called through the final class (as the
// frame decoder's block loop does, inlined) and through the BitReader base (a virtual call).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "codec/decode/memory_byte_stream.h"
#include "codec/decode/range_decoder.h"
#include "codec/decode/range_encoder_model.h"

namespace {

constexpr int Values = 1 << 16;

std::vector<std::uint8_t> Stream() {
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0.0, 400.0);
    stages_test::RangeEncoderModel encoder(3990);
    std::uint32_t scale = 10, sum = 16384;
    for (int i = 0; i < Values; ++i)
        encoder.encode(static_cast<std::int32_t>(noise(random)), scale, sum);
    return encoder.finish();
}

template <typename Reader>
void Decode(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = Stream();
    for (auto _ : state) {
        state.PauseTiming();
        stages_test::MemoryByteStream stream(bytes);
        ape::RangeDecoder decoder(&stream, 3990);
        decoder.seekTo(0, 0);
        Reader& reader = decoder;
        reader.startFrame();
        ape::AdaptiveState adaptive{10, 16384};
        state.ResumeTiming();
        std::int32_t total = 0;
        for (int i = 0; i < Values; ++i) total += reader.decodeResidual(adaptive) & 1;
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * Values);
}
BENCHMARK(Decode<ape::RangeDecoder>)->Name("DecodeResidual/final");
BENCHMARK(Decode<ape::BitReader>)->Name("DecodeResidual/virtual");

}  // namespace
