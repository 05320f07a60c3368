// Fuzz target: the link-file reader with the decoder factory. The input holds a link file
// (its length in the first two bytes, little-endian) and then the image file that any other
// name opens; the factory opens the link, its tag and the range of its image, and the range
// is queried, decoded and sought in.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "codec/container/link_file.h"
#include "codec/decode/decoder.h"
#include "codec/factory/decoder_factory.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::size_t linkBytes = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
    const std::uint8_t* link = data + 2;
    const std::uint8_t* image = link + linkBytes;
    const std::size_t imageBytes = size - 2 - linkBytes;
    fuzzing::Choices choices(data, size);
    fuzzing::MemoryFiles files;
    files.add(u"/fuzz/track.apl", link, linkBytes);
    files.addForAnyOtherName(image, imageBytes);

    const ape::LinkFile parsed(u"/fuzz/track.apl", files);
    if (parsed.isValid()) {
        std::size_t length = 0;
        while (parsed.getImagePath()[length] != 0) ++length;
        FUZZ_CHECK(length < ape::LinkFile::kImagePathCapacity);
    } else {
        FUZZ_CHECK(parsed.getImagePath()[0] == 0 && parsed.getStartBlock() == 0 &&
                   parsed.getFinishBlock() == 0);
    }

    ape::CodecError code = -7;
    std::unique_ptr<ape::Decoder> decoder(ape::OpenDecoder(u"/fuzz/track.apl", &code, files));
    FUZZ_CHECK((decoder != nullptr) == (code == ape::ErrorSuccess));
    if (!parsed.isValid())
        FUZZ_CHECK(code == ape::ErrorInvalidInput);
    if (!decoder)
        return 0;
    fuzzing::AskEveryQuery(*decoder, choices);
    fuzzing::DecodeAndSeek(*decoder, choices);
    return 0;
}
