// The frame check: the standard reflected CRC-32 (polynomial 0xEDB88320), fed a byte at a
// time as the decoder writes its output. Starting and finishing a frame's CRC is the caller's.
#pragma once

#include <cstdint>

namespace ape {

extern const std::uint32_t Crc32Table[256];

inline std::uint32_t Crc32Update(std::uint32_t crc, std::uint8_t b) {
    return Crc32Table[(crc ^ b) & 255U] ^ (crc >> 8);
}

// The register after feeding `count` copies of `byte`, in time logarithmic in `count`: a
// silent stretch of a frame is checked without passing each of its bytes through.
std::uint32_t Crc32Repeat(std::uint32_t crc, std::uint8_t byte, std::uint64_t count);

}  // namespace ape
