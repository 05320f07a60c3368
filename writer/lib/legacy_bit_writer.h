// Bit stream of the fixture writer's legacy frames: raw bits, unary prefixes and whole bytes
// appended in the order a reader consumes them (most significant bit first), stored at the end
// as 32-bit little-endian words. What the bits mean is left to the value and frame encoders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fixture {

class LegacyBitWriter {
public:
    // Appends the low `count` bits of `value` (0 to 32), the highest first.
    void putBits(std::uint32_t value, int count);
    // Appends `zeros` zero bits and then a one bit.
    void putUnary(std::uint64_t zeros);
    // Pads with zero bits up to the next byte boundary.
    void alignToByte();
    // Appends whole bytes; the stream must be at a byte boundary.
    void putBytes(const std::vector<std::uint8_t>& bytes);
    // Drops everything after the first `bytes` bytes (the stream must be at least that long).
    void truncateBytes(std::size_t bytes);

    std::uint64_t bitCount() const { return m_bits; }
    // The stream in reading order, the last byte padded with zero bits.
    const std::vector<std::uint8_t>& orderedBytes() const { return m_bytes; }
    // The stream as stored in a file: padded to whole words, each word's bytes reversed.
    std::vector<std::uint8_t> storedBytes() const;

private:
    std::vector<std::uint8_t> m_bytes;
    std::uint64_t m_bits = 0;
};

}  // namespace fixture
