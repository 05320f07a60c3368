// Fuzz target: any byte string, opened as an APE file, must never crash, hang or allocate out
// of proportion. It opens the bytes through the decoder factory, asks every query, decodes a
// bounded amount and seeks around. Built with clang's libFuzzer (APE_FUZZ=ON).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "codec/container/decoder_factory.h"
#include "codec/decode/decoder.h"

namespace {

std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

const std::string& ScratchPath() {
    static const std::string path = "/tmp/ape-fuzz-" + std::to_string(getpid()) + ".ape";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = ScratchPath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    ape::CodecError error = 0;
    const std::u16string name = Utf16(path);
    ape::Decoder* decoder = ape::OpenDecoder(name.c_str(), &error);
    if (decoder == nullptr) return 0;

    for (std::int32_t field = 1000; field <= 1030; ++field) {
        if (field == ape::WavHeaderData || field == ape::WavTrailingData || field == ape::WaveFormat)
            continue;
        decoder->Query(field, 0, 0);
        decoder->Query(field, 1, 0);
    }
    std::vector<unsigned char> header(1 << 16);
    decoder->Query(ape::WavHeaderData, reinterpret_cast<ape::QueryValue>(header.data()),
                   static_cast<ape::QueryValue>(header.size()));
    decoder->Query(ape::WavTrailingData, reinterpret_cast<ape::QueryValue>(header.data()),
                   static_cast<ape::QueryValue>(header.size()));

    const auto blockAlign = static_cast<std::int32_t>(decoder->Query(ape::BlockAlign));
    if (blockAlign > 0 && blockAlign <= 64) {
        std::vector<unsigned char> pcm(static_cast<std::size_t>(blockAlign) * 4096);
        std::int32_t got = 0;
        // Bounded: some tens of thousands of blocks, whatever the header claims.
        for (int i = 0; i < 8; ++i) {
            decoder->DecodeBlocks(pcm.data(), 4096, &got);
            if (got == 0) break;
        }
        const auto total = static_cast<std::int32_t>(decoder->Query(ape::DecodeTotalBlocks));
        for (std::int32_t target : {-5, 1, total / 2, total + 7}) {
            decoder->SeekToBlock(target);
            decoder->DecodeBlocks(pcm.data(), 4096, &got);
        }
    }
    delete decoder;
    return 0;
}
