// A small forward range encoder for the range decoder's tests and benchmark, written in the
// encoding direction from the documented models (carry-propagating, one header byte the
// decoder skips): scaled extra bits below version 3990, multiples of a pivot from 3990. It
// shares nothing with the decoder; its flush simply writes out the whole code value.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace range_model {

class RangeEncoderModel {
public:
    explicit RangeEncoderModel(std::int32_t version) : m_version(version) {
        std::uint32_t start = 0, pivotStart = 0;
        for (int s = 0; s < 64; ++s) {
            m_start[s] = start;
            start += Width(s);
            m_pivotStart[s] = pivotStart;
            pivotStart += PivotWidth(s);
        }
        m_start[64] = start;
    }

    static std::uint32_t Width(int symbol) {
        static const std::uint32_t widths[21] = {14824, 13400, 11124, 8507, 6139, 4177, 2755,
                                                 1756,  1104,  677,   415,  248,  150,  89,
                                                 54,    31,    19,    11,   7,    4,    2};
        return symbol < 21 ? widths[symbol] : 1U;
    }
    static std::uint32_t PivotWidth(int symbol) {
        static const std::uint32_t widths[18] = {
            19578, 16582, 12257, 7906, 4576, 2366, 1170, 536, 261, 119, 65, 31, 19, 10, 6, 3, 3, 2};
        return symbol < 18 ? widths[symbol] : 1U;
    }
    static std::uint32_t Boundary(std::uint32_t scale) {
        return scale == 0 ? 0U : (scale <= 27 ? (1U << (scale + 4)) : 0U);
    }

    // Encodes one residual with the per-channel state (scale, sum) and adapts the state.
    // Returns false when the decoder must refuse this value (scale would pass 27).
    bool encode(std::int32_t residual, std::uint32_t& scale, std::uint32_t& sum) {
        const std::uint32_t v = residual > 0 ? 2U * static_cast<std::uint32_t>(residual) - 1U
                                             : 0U - 2U * static_cast<std::uint32_t>(residual);
        if (m_version >= 3990) {
            encodePivot(v, sum);
            adapt(v, sum);
            return true;
        }
        std::uint32_t bits = scale == 0 ? 0 : scale - 1;
        std::uint32_t high = bits >= 32 ? 0 : v >> bits;
        std::uint32_t base;
        if (high >= 63) {
            std::uint32_t length = 0;
            while (length < 32 && (v >> length) != 0) ++length;
            put(m_start[63], 1, 16);
            put(length, 1, 5);
            bits = length;
            base = v;
        } else {
            put(m_start[high], Width(static_cast<int>(high)), 16);
            base = bits == 0 ? 0 : v & ((1U << bits) - 1U);
        }
        if (bits <= 16 || m_version < 3910) {
            put(base, 1, bits);
        } else {
            put(base & 0xFFFFU, 1, 16);
            put(base >> 16, 1, bits - 16);
        }
        adapt(v, sum);
        if (sum < Boundary(scale)) {
            --scale;
        } else if (scale == 27) {
            return false;
        } else if (sum >= Boundary(scale + 1)) {
            ++scale;
        }
        return true;
    }

    // How often the pivot coding took its rarer paths.
    struct PivotPaths {
        std::uint64_t unit = 0;        // a pivot of 1: the base takes no room
        std::uint64_t escapes = 0;     // the overflow in two 16-bit halves
        std::uint64_t splitBases = 0;  // a pivot of 2^16 or more: the base in two parts
    } pivots;

    // Writes the rest of the code value and some padding, then lays the bytes out as the
    // file holds them: in little-endian 32-bit words read from their top byte down.
    std::vector<std::uint8_t> finish() {
        for (int i = 0; i < 5; ++i) shift();
        return ToFileOrder(m_out);
    }

    // Bytes in the order the decoder takes them in, as file bytes: each group of four
    // reversed, zero-padded to whole words with 64 more bytes after.
    static std::vector<std::uint8_t> ToFileOrder(std::vector<std::uint8_t> bytes) {
        bytes.insert(bytes.end(), 64 + (4 - bytes.size() % 4) % 4, 0);
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            std::swap(bytes[i], bytes[i + 3]);
            std::swap(bytes[i + 1], bytes[i + 2]);
        }
        return bytes;
    }

private:
    // From 3990: v = overflow × pivot + base, the pivot a 32nd of the sum (at least 1). An
    // overflow of 63 or more is the escape symbol and two 16-bit halves; a pivot of 2^16 or
    // more splits the base into steps of 2^(b − 16), b the pivot's significant bits.
    void encodePivot(std::uint32_t v, std::uint32_t sum) {
        const std::uint32_t pivot = std::max<std::uint32_t>(sum / 32, 1);
        const std::uint32_t overflow = v / pivot;
        const std::uint32_t base = v % pivot;
        pivots.unit += pivot == 1 ? 1 : 0;
        if (overflow >= 63) {
            ++pivots.escapes;
            put(m_pivotStart[63], 1, 16);
            putOver(overflow >> 16, 65536);
            putOver(overflow & 0xFFFFU, 65536);
        } else {
            put(m_pivotStart[overflow], PivotWidth(static_cast<int>(overflow)), 16);
        }
        if (pivot < 65536) {
            putOver(base, pivot);
        } else {
            ++pivots.splitBases;
            std::uint32_t bits = 0;
            while ((pivot >> bits) != 0) ++bits;
            const std::uint32_t step = 1U << (bits - 16);
            putOver(base / step, pivot / step + 1);
            putOver(base % step, step);
        }
    }
    static void adapt(std::uint32_t v, std::uint32_t& sum) {
        const std::int64_t half =
            (static_cast<std::int64_t>(static_cast<std::int32_t>(v + 1U))) / 2;
        sum = sum + static_cast<std::uint32_t>(half) - ((sum + 16U) >> 5);
    }
    // One of `bound` equally wide parts of the interval.
    void putOver(std::uint32_t value, std::uint32_t bound) {
        while (m_range <= (1U << 23)) shift();
        const std::uint32_t r = m_range / bound;
        m_low += r * value;
        m_range = r;
    }
    void put(std::uint32_t start, std::uint32_t width, std::uint32_t shiftBits) {
        while (m_range <= (1U << 23)) shift();
        const std::uint32_t r = m_range >> shiftBits;
        m_low += r * start;
        m_range = r * width;
    }
    // One byte out: the byte held back so far, resolved by a carry out of bit 31, or held
    // as pending when it could still be changed by one.
    void shift() {
        if (m_low < (0xFFU << 23)) {
            emit(m_held);
            for (; m_pending > 0; --m_pending) emit(0xFF);
            m_held = (m_low >> 23) & 0xFFU;
        } else if (m_low & 0x80000000U) {
            emit(m_held + 1);
            for (; m_pending > 0; --m_pending) emit(0x00);
            m_held = (m_low >> 23) & 0xFFU;
        } else {
            ++m_pending;
        }
        m_range <<= 8;
        m_low = (m_low << 8) & 0x7FFFFFFFU;
    }
    void emit(std::uint32_t b) { m_out.push_back(static_cast<std::uint8_t>(b)); }

    std::int32_t m_version;
    std::uint32_t m_start[65];
    std::uint32_t m_pivotStart[64];
    std::uint32_t m_low = 0;
    std::uint32_t m_range = 0x80000000U;
    std::uint32_t m_held = 0;  // the header byte, then each byte until it is final
    std::uint32_t m_pending = 0;
    std::vector<std::uint8_t> m_out;
};

}  // namespace range_model
