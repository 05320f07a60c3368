// Speed of one residual value on a realistic coded stream, for both codings: scaled extra
// bits (below 3990) and the pivot (from 3990), each as the frame decoder's block loop calls it
// (through a cursor kept over the whole loop, the coding fixed) and through the range
// decoder's decodeResidual (a call per value, the coding chosen by the version, as its
// decodeArray makes them for the legacy decoder).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bench/range_encoder_model.h"
#include "codec/decode/range_cursor.h"
#include "codec/decode/range_decoder.h"
#include "codec/io/memory_stream.h"

namespace {

constexpr int Values = 1 << 16;

std::vector<std::uint8_t> Stream(std::int32_t version) {
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0.0, 400.0);
    range_model::RangeEncoderModel encoder(version);
    std::uint32_t scale = 10, sum = 16384;
    for (int i = 0; i < Values; ++i)
        encoder.encode(static_cast<std::int32_t>(noise(random)), scale, sum);
    return encoder.finish();
}

template <ape::ResidualCoding Coding, bool PerCall>
void Decode(benchmark::State& state) {
    const std::int32_t version = Coding == ape::ResidualCoding::Pivot ? 3990 : 3980;
    const std::vector<std::uint8_t> bytes = Stream(version);
    for (auto _ : state) {
        state.PauseTiming();
        ape::MemoryStream stream(bytes.data(), bytes.size());
        ape::RangeDecoder decoder(&stream, version);
        decoder.seekTo(0, 0);
        decoder.startFrame();
        ape::AdaptiveState adaptive{10, 16384};
        state.ResumeTiming();
        std::int32_t total = 0;
        if constexpr (PerCall) {
            for (int i = 0; i < Values; ++i) total += decoder.decodeResidual(adaptive) & 1;
        } else {
            ape::RangeCursor cursor(decoder);
            for (int i = 0; i < Values; ++i) total += cursor.decode<Coding>(adaptive) & 1;
            cursor.giveBack();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * Values);
}
BENCHMARK(Decode<ape::ResidualCoding::ScaledBits, false>)->Name("DecodeResidual/scaled/inline");
BENCHMARK(Decode<ape::ResidualCoding::Pivot, false>)->Name("DecodeResidual/pivot/inline");
BENCHMARK(Decode<ape::ResidualCoding::ScaledBits, true>)->Name("DecodeResidual/scaled/per-call");
BENCHMARK(Decode<ape::ResidualCoding::Pivot, true>)->Name("DecodeResidual/pivot/per-call");

}  // namespace
