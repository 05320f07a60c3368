// Little-endian loads and stores for the format's fixed-layout records: the headers and the
// descriptor, the seek table, the tag footer and items, the WAV header. Byte by byte, so they
// hold on any host and at any alignment; compilers turn them into plain loads where they can.
#pragma once

#include <cstdint>

namespace ape {

inline std::uint16_t LoadLe16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t LoadLe32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The fields that the format declares signed: two's complement in the same four bytes.
inline std::int32_t LoadLeInt32(const unsigned char* p) {
    return static_cast<std::int32_t>(LoadLe32(p));
}

inline void StoreLe16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void StoreLe32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace ape
