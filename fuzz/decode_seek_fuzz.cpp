// Fuzz target: whole decoding and a sequence of seeks. The input is an APE file opened through
// the decoder factory; every block it has is decoded twice and a seek sequence drawn from the
// input follows, with the promises of fuzz_support checked on every call.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "codec/decode/decoder.h"
#include "codec/factory/decoder_factory.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::Choices choices(data, size);
    fuzzing::MemoryFiles files;
    files.add(u"/fuzz/input.ape", data, size);
    ape::CodecError code = -7;
    std::unique_ptr<ape::Decoder> decoder(ape::OpenDecoder(u"/fuzz/input.ape", &code, files));
    if (!decoder) {
        FUZZ_CHECK(code == ape::ErrorInvalidInput || code == ape::ErrorGeneral ||
                   code == ape::ErrorMemory);
        return 0;
    }
    FUZZ_CHECK(code == ape::ErrorSuccess);
    fuzzing::DecodeAndSeek(*decoder, choices);
    return 0;
}
