// Reference reading of the bit stream for the writer's own tests: 32-bit little-endian words
// read from their top bit down, and the range decoding of residuals in both codings,
// transcribed plainly from the documented rules. What the values mean is left to the frame
// readings (current and legacy).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace reference {

using u32 = std::uint32_t;
using i32 = std::int32_t;

// How often the rarer readings were taken: the escape symbol, and a base read in two steps.
struct Counts {
    std::uint64_t escapes = 0;
    std::uint64_t twoStepBases = 0;
};

// The low 32 bits of a wider result, as the format's wrapping arithmetic keeps them.
inline i32 W(std::int64_t v) {
    return static_cast<i32>(static_cast<u32>(v));
}

inline const u32 kWidth[64] = {
    14824, 13400, 11124, 8507, 6139, 4177, 2755, 1756, 1104, 677, 415, 248, 150, 89, 54, 31,
    19,    11,    7,     4,    2,    1,    1,    1,    1,    1,   1,   1,   1,   1,  1,  1,
    1,     1,     1,     1,    1,    1,    1,    1,    1,    1,   1,   1,   1,   1,  1,  1,
    1,     1,     1,     1,    1,    1,    1,    1,    1,    1,   1,   1,   1,   1,  1,  1};

// The model of the coding from version 3990.
inline const u32 kWidth2[64] = {
    19578, 16582, 12257, 7906, 4576, 2366, 1170, 536, 261, 119, 65, 31, 19, 10, 6, 3,
    3,     2,     1,     1,    1,    1,    1,    1,   1,   1,   1,  1,  1,  1,  1, 1,
    1,     1,     1,     1,    1,    1,    1,    1,   1,   1,   1,  1,  1,  1,  1, 1,
    1,     1,     1,     1,    1,    1,    1,    1,   1,   1,   1,  1,  1,  1,  1, 1};

class Bits {
public:
    Bits(const std::vector<std::uint8_t>& data, int version) : m_data(data), m_version(version) {}
    void seek(std::uint64_t bit) { m_pos = bit; }
    std::uint64_t pos() const { return m_pos; }
    u32 bit(std::uint64_t i) const {
        const std::uint64_t byte = i / 8;
        const std::uint64_t word = byte / 4;
        const std::uint64_t file = word * 4 + 3 - byte % 4;
        if (file >= m_data.size())
            throw std::runtime_error("reference: read past the data");
        const u32 b = m_data[file];
        return (b >> (7 - i % 8)) & 1U;
    }
    u32 read(int n) {
        u32 v = 0;
        for (int k = 0; k < n; ++k) v = (v << 1) | bit(m_pos++);
        return v;
    }
    u32 byte() { return read(8); }

    void startFrame() {
        m_pos = (m_pos + 7) / 8 * 8;
        m_pos += 8;
        const u32 b = byte();
        m_last = b;
        m_low = b >> 1;
        m_range = 128;
    }
    void normalise() {
        while (m_range <= (1U << 23)) {
            const u32 b = byte();
            m_last = (m_last << 8) | b;
            m_low = (m_low << 8) | ((m_last >> 1) & 255U);
            m_range <<= 8;
        }
    }
    // One value of `total` equal parts of the interval.
    u32 uniform(u32 total) {
        normalise();
        m_range /= total;
        if (m_range == 0)
            throw std::runtime_error("reference: interval too narrow");
        const u32 v = m_low / m_range;
        if (v >= total)
            throw std::runtime_error("reference: code value outside its bound");
        m_low -= v * m_range;
        return v;
    }
    u32 raw(int e) { return uniform(1U << e); }
    // The symbol of q among the widths; narrows the interval to it.
    int symbol(const u32 (&width)[64]) {
        normalise();
        m_range >>= 16;
        const u32 q = m_low / m_range;
        u32 start = 0;
        int s = 0;
        while (s < 63 && q >= start + width[s]) start += width[s++];
        if (q >= start + width[s])
            throw std::runtime_error("reference: code value outside model");
        m_low -= start * m_range;
        m_range = width[s] * m_range;
        return s;
    }
    // Before 3990: the overflow is the symbol above the scale's extra bits.
    u32 scaledValue(u32 scale) {
        const int s = symbol(kWidth);
        u32 e, overflow;
        if (s == 63) {
            ++counts.escapes;
            e = raw(5);
            overflow = 0;
        } else {
            overflow = static_cast<u32>(s);
            e = scale > 0 ? scale - 1 : 0;
        }
        u32 base;
        if (e <= 16 || m_version < 3910) {
            base = raw(static_cast<int>(e));
        } else {
            ++counts.twoStepBases;
            const u32 lo = raw(16);
            const u32 hi = raw(static_cast<int>(e - 16));
            base = (hi << 16) | lo;
        }
        return base + (overflow << e);
    }
    // From 3990: v = base + overflow * p, the pivot p = sum / 32 (at least 1).
    u32 pivotValue(u32 sum) {
        const u32 p = sum / 32 == 0 ? 1 : sum / 32;
        const int s = symbol(kWidth2);
        u32 overflow = static_cast<u32>(s);
        if (s == 63) {
            ++counts.escapes;
            const u32 high = raw(16);
            const u32 low = raw(16);
            overflow = (high << 16) | low;
        }
        u32 base;
        if (p < 65536) {
            base = uniform(p);
        } else {
            ++counts.twoStepBases;
            int b = 0;
            while ((std::uint64_t{p} >> b) != 0) ++b;
            const u32 split = 1U << (b - 16);
            const u32 hi = uniform(p / split + 1);
            const u32 lo = uniform(split);
            base = hi * split + lo;
            if (base >= p)
                throw std::runtime_error("reference: base past the pivot");
        }
        return base + overflow * p;
    }
    i32 residual(u32& scale, u32& sum) {
        const u32 v = m_version >= 3990 ? pivotValue(sum) : scaledValue(scale);
        sum = sum + static_cast<u32>(W(static_cast<std::int64_t>(W(v + 1ULL)) / 2)) -
              ((sum + 16) >> 5);
        if (m_version < 3990) {
            auto boundary = [](u32 sc) -> u32 { return sc == 0 || sc > 27 ? 0 : (1U << (sc + 4)); };
            if (sum < boundary(scale))
                scale -= 1;
            else if (sum >= boundary(scale + 1))
                scale += 1;
        }
        if (v & 1U)
            return W(static_cast<i32>(v >> 1) + 1LL);
        return W(-static_cast<std::int64_t>(v >> 1));
    }
    void finishFrame() {
        while (m_range <= (1U << 23)) {
            m_pos += 8;
            m_range <<= 8;
        }
        if (m_version <= 3950)
            m_pos -= 16;
    }

    Counts counts;

private:
    const std::vector<std::uint8_t>& m_data;
    int m_version;
    std::uint64_t m_pos = 0;
    u32 m_low = 0, m_range = 0, m_last = 0;
};

}  // namespace reference
