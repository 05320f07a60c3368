// The frame check: the standard reflected CRC-32 (polynomial 0xEDB88320), a byte at a time
// or over whole runs of output bytes (a table-driven kernel, and one by carry-less
// multiplication in x86/). Starting and finishing a frame's CRC is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ape {

extern const std::uint32_t Crc32Table[256];

inline std::uint32_t Crc32Update(std::uint32_t crc, std::uint8_t b) {
    return Crc32Table[(crc ^ b) & 255U] ^ (crc >> 8);
}

// The register after feeding the `size` bytes at `data`, the same as Crc32Update over each.
using Crc32KernelFn = std::uint32_t(std::uint32_t crc, const unsigned char* data, std::size_t size);
using Crc32Kernel = Crc32KernelFn*;
// Eight bytes per step through eight tables (the reference of every variant).
Crc32KernelFn Crc32Bytes_c;
// Sixty-four bytes per step by carry-less multiplication (PCLMULQDQ); short runs and the
// tail go through the tables.
Crc32KernelFn Crc32Bytes_clmul;

// The register after feeding `count` copies of `byte`, in time logarithmic in `count`: a
// silent stretch of a frame is checked without passing each of its bytes through.
std::uint32_t Crc32Repeat(std::uint32_t crc, std::uint8_t byte, std::uint64_t count);

}  // namespace ape
