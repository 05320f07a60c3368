// Fuzz target: opening and every information query. The input is an APE file (either layout,
// behind junk or an ID3v2 tag); its source answers every query, and so does the decoder the
// factory builds on it over a block range drawn from the input.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "codec/container/ape_source.h"
#include "codec/decode/decoder.h"
#include "codec/factory/decoder_factory.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::Choices choices(data, size);
    fuzzing::MemoryFiles files;
    // A name of a network location reads its tag only when it is first asked for.
    const char16_t* name = choices.in(0, 3) == 0 ? u"m01p://fuzz/input.ape" : u"/fuzz/input.ape";
    files.add(name, data, size);

    ape::CodecError code = -7;
    std::unique_ptr<ape::ApeSource> source(new ape::ApeSource(&code, name, nullptr, files));
    FUZZ_CHECK(code == ape::ErrorSuccess || code == ape::ErrorInvalidInput);
    if (code != ape::ErrorSuccess)
        return 0;
    fuzzing::AskEverySourceQuery(*source, choices);

    const auto total = static_cast<std::int64_t>(source->Query(ape::TotalBlocks));
    std::int32_t start = -1;
    std::int32_t finish = -1;
    if (choices.in(0, 1) == 1) {
        start = static_cast<std::int32_t>(choices.in(-10, total + 10));
        finish = static_cast<std::int32_t>(choices.in(-10, total + 10));
    }
    std::unique_ptr<ape::Decoder> decoder(
        ape::CreateDecoder(source.release(), start, finish, &code));
    FUZZ_CHECK((decoder != nullptr) == (code == ape::ErrorSuccess));
    if (decoder)
        fuzzing::AskEveryQuery(*decoder, choices);
    return 0;
}
