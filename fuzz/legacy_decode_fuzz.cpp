// Fuzz target: the legacy decoder. The input is an APE file, opened by its source and handed
// to the legacy decoder whatever its version (it refuses what it does not decode), over a
// block range drawn from the input; then whole decoding and seeks, as in decode_seek.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "codec/container/ape_source.h"
#include "codec/decode/decoder.h"
#include "codec/legacy/legacy_decoder.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::Choices choices(data, size);
    fuzzing::MemoryFiles files;
    files.add(u"/fuzz/input.ape", data, size);
    ape::CodecError code = -7;
    std::unique_ptr<ape::ApeSource> source(
        new ape::ApeSource(&code, u"/fuzz/input.ape", nullptr, files));
    if (code != ape::ErrorSuccess)
        return 0;
    const auto total = static_cast<std::int64_t>(source->Query(ape::TotalBlocks));
    std::int32_t start = -1;
    std::int32_t finish = -1;
    if (choices.in(0, 3) == 0) {
        start = static_cast<std::int32_t>(choices.in(-10, total + 10));
        finish = static_cast<std::int32_t>(choices.in(-10, total + 10));
    }
    ape::DecoderOrError<ape::LegacyDecoder> made =
        ape::LegacyDecoder::Make(std::move(source), start, finish);
    FUZZ_CHECK(made.error == ape::ErrorSuccess || made.error == ape::ErrorGeneral);
    FUZZ_CHECK((made.decoder != nullptr) == (made.error == ape::ErrorSuccess));
    if (!made.decoder)
        return 0;
    fuzzing::DecodeAndSeek(*made.decoder, choices);
    return 0;
}
