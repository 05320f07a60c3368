// CRC-32 (reflected, polynomial 0xEDB88320) for the frame check words of the fixture writer.
// Table and loop are the writer's own; the frame encoder decides what the CRC covers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fixture {

// The standard CRC-32 of `size` bytes (initial value and final inversion included).
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size);

// What a frame stores: the standard CRC-32 of its PCM bytes shifted right by one (31 bits).
inline std::uint32_t FrameCheck(const std::uint8_t* data, std::size_t size) {
    return Crc32(data, size) >> 1;
}

}  // namespace fixture
