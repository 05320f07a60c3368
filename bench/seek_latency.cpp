// Seek latency of a file: the time from SeekToBlock to the first block delivered, at random
// positions (a fixed seed, so that every run asks for the same blocks). Prints the median and
// the 90th percentile in milliseconds, one line; exit status 1 when the file cannot be read.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec/factory/decoder_factory.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: seek_latency FILE [SEEKS]\n", stderr);
        return 2;
    }
    const int seeks = argc == 3 ? std::max(1, std::atoi(argv[2])) : 50;
    const std::string name = argv[1];
    const std::u16string path(name.begin(), name.end());
    ape::CodecError error = ape::ErrorSuccess;
    std::unique_ptr<ape::Decoder> decoder(ape::OpenDecoder(path.c_str(), &error));
    if (!decoder) {
        std::fprintf(stderr, "%s: error %d\n", argv[1], error);
        return 1;
    }
    const auto total = static_cast<std::int32_t>(decoder->Query(ape::DecodeTotalBlocks));
    const auto align = static_cast<std::size_t>(decoder->Query(ape::BlockAlign));
    if (total <= 0 || align == 0 || align > 64) {
        std::fprintf(stderr, "%s: no audio to seek in\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> block(align);
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::int32_t> where(0, total - 1);
    std::vector<double> ms;
    for (int i = 0; i < seeks; ++i) {
        const std::int32_t target = where(random);
        std::int32_t got = 0;
        const auto start = std::chrono::steady_clock::now();
        const ape::CodecError sought = decoder->SeekToBlock(target);
        decoder->DecodeBlocks(block.data(), 1, &got);
        const auto end = std::chrono::steady_clock::now();
        if (sought != ape::ErrorSuccess || got != 1) {
            std::fprintf(stderr, "%s: seeking to block %d failed\n", argv[1], target);
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("median %.2f ms, 90%% %.2f ms over %d seeks\n", ms[ms.size() / 2],
                ms[std::min(ms.size() - 1, ms.size() * 9 / 10)], seeks);
    return 0;
}
