// A test-only writer of legacy bit streams: bits go into 32-bit words from the top bit down,
// and the words are stored little-endian, as the readers consume them. Unary prefixes and
// codes (a prefix above k raw low bits) are written exactly as a test spells them out.
#pragma once

#include <cstdint>
#include <vector>

namespace legacy_test {

using Bytes = std::vector<std::uint8_t>;

class BitStreamWriter {
public:
    // The low `count` bits of `value`, highest first (count 0 to 32).
    void bits(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) bit((value >> i) & 1U);
    }
    void zeros(std::uint64_t count) {
        for (std::uint64_t i = 0; i < count; ++i) bit(0);
    }
    // `count` zero bits and the one bit that ends them.
    void unary(std::uint32_t count) {
        zeros(count);
        bit(1);
    }
    // A code with k low bits: the prefix code >> k, then the low bits.
    void code(std::uint32_t value, int k) {
        unary(k >= 32 ? 0U : value >> k);
        bits(value, k);
    }
    void alignToByte() {
        while (m_bits % 8 != 0) bit(0);
    }
    std::uint64_t bitCount() const { return m_bits; }

    // The stream as file bytes: whole little-endian words, the last one padded with zeros.
    Bytes fileBytes() const {
        Bytes out;
        for (std::uint32_t word : m_words)
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
        return out;
    }

private:
    void bit(std::uint32_t b) {
        if (m_bits % 32 == 0)
            m_words.push_back(0);
        if (b)
            m_words.back() |= 1U << (31 - m_bits % 32);
        ++m_bits;
    }

    std::vector<std::uint32_t> m_words;
    std::uint64_t m_bits = 0;
};

}  // namespace legacy_test
