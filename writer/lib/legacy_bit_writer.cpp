// Legacy bit stream of the fixture writer. Readers take 32-bit little-endian words from the
// file and consume each from bit 31 down, so the bytes are gathered in consumption order and
// every group of four is reversed when the stream is stored.
#include "writer/lib/legacy_bit_writer.h"

#include <stdexcept>

namespace fixture {

void LegacyBitWriter::putBits(std::uint32_t value, int count) {
    if (count < 0 || count > 32)
        throw std::logic_error("bit writer: bad bit count");
    // As many bits at a time as the last byte has room for.
    while (count > 0) {
        if (m_bits % 8 == 0)
            m_bytes.push_back(0);
        const int room = 8 - static_cast<int>(m_bits % 8);
        const int take = count < room ? count : room;
        const std::uint32_t chunk = (value >> (count - take)) & ((1U << take) - 1);
        m_bytes.back() = static_cast<std::uint8_t>(m_bytes.back() | (chunk << (room - take)));
        count -= take;
        m_bits += static_cast<std::uint64_t>(take);
    }
}

void LegacyBitWriter::putUnary(std::uint64_t zeros) {
    // Whole zero bytes at once: prefixes after a quiet stretch can be long.
    while (zeros > 0 && m_bits % 8 != 0) {
        putBits(0, 1);
        --zeros;
    }
    m_bytes.insert(m_bytes.end(), static_cast<std::size_t>(zeros / 8), 0);
    m_bits += zeros / 8 * 8;
    putBits(0, static_cast<int>(zeros % 8));
    putBits(1, 1);
}

void LegacyBitWriter::alignToByte() {
    m_bits = (m_bits + 7) / 8 * 8;
}

void LegacyBitWriter::putBytes(const std::vector<std::uint8_t>& bytes) {
    if (m_bits % 8 != 0)
        throw std::logic_error("bit writer: bytes off a byte boundary");
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    m_bits += 8ULL * bytes.size();
}

void LegacyBitWriter::truncateBytes(std::size_t bytes) {
    if (8ULL * bytes > m_bits)
        throw std::logic_error("bit writer: truncating past the end");
    m_bytes.resize(bytes);
    m_bits = 8ULL * bytes;
}

std::vector<std::uint8_t> LegacyBitWriter::storedBytes() const {
    std::vector<std::uint8_t> ordered = m_bytes;
    while (ordered.size() % 4 != 0) ordered.push_back(0);
    std::vector<std::uint8_t> stored(ordered.size());
    for (std::size_t i = 0; i < ordered.size(); i += 4)
        for (std::size_t k = 0; k < 4; ++k) stored[i + k] = ordered[i + 3 - k];
    return stored;
}

}  // namespace fixture
