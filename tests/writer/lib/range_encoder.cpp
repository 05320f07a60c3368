// Range encoder of the fixture writer. The decoder keeps a 31-bit window of the code value
// that runs one bit behind the byte boundaries; this side keeps the interval's lower end as
// an exact big number (doubled, so that it lines up with the bytes), with carries rippling
// back through the bytes already produced. The frame encoder places the segments.
#include "writer/lib/range_encoder.h"

#include <stdexcept>

namespace fixture {
namespace {

constexpr std::uint32_t kBottom = 1U << 23;

constexpr std::uint32_t kWidth[64] = {
    14824, 13400, 11124, 8507, 6139, 4177, 2755, 1756, 1104, 677, 415, 248, 150, 89, 54, 31,
    19,    11,    7,     4,    2,    1,    1,    1,    1,    1,   1,   1,   1,   1,  1,  1,
    1,     1,     1,     1,    1,    1,    1,    1,    1,    1,   1,   1,   1,   1,  1,  1,
    1,     1,     1,     1,    1,    1,    1,    1,    1,    1,   1,   1,   1,   1,  1,  1};

struct Starts {
    std::uint32_t value[65];
    constexpr Starts() : value() {
        for (int s = 0; s < 64; ++s) value[s + 1] = value[s] + kWidth[s];
    }
};
constexpr Starts kStart;
static_assert(kStart.value[64] == 65536, "symbol widths must cover 16 bits");

// Lower bound of the sum for each scale: 0, then 2^(s+4) up to 2^31 at s = 27.
std::uint32_t Boundary(std::uint32_t scale) {
    if (scale == 0)
        return 0;
    if (scale > 27)
        return 0;
    return 1U << (scale + 4);
}

unsigned BitLength(std::uint64_t v) {
    unsigned n = 0;
    while (v != 0) {
        ++n;
        v >>= 1;
    }
    return n;
}

}  // namespace

void RangeEncoder::startFrame() {
    // The decoder starts with 7 bits of code value (the top of the byte after the skipped
    // one) and a range of 128.
    m_range = 128;
    m_low.assign(1, 0);
}

void RangeEncoder::normalise() {
    while (m_range <= kBottom) {
        m_low.push_back(0);
        m_range <<= 8;
    }
}

void RangeEncoder::add(std::uint64_t value) {
    std::size_t i = m_low.size();
    unsigned carry = 0;
    while ((value != 0 || carry != 0) && i > 0) {
        --i;
        unsigned sum = m_low[i] + static_cast<unsigned>(value & 0xFFU) + carry;
        m_low[i] = static_cast<std::uint8_t>(sum & 0xFFU);
        carry = sum >> 8;
        value >>= 8;
    }
    if (value != 0 || carry != 0)
        throw std::logic_error("range encoder: interval overflow");
}

void RangeEncoder::encodeSlice(std::uint32_t start, std::uint32_t width, unsigned shift) {
    normalise();
    const std::uint32_t r = m_range >> shift;
    if (r == 0)
        throw std::runtime_error("range encoder: interval too narrow");
    add(2ULL * start * r);
    m_range = width * r;
}

void RangeEncoder::encodeBits(std::uint32_t value, unsigned bits) {
    // Extra bits above 16 are coded as 16 low bits and then the rest from version 3910 on.
    if (bits <= 16 || m_version < 3910) {
        encodeSlice(value, 1, bits);
    } else {
        ++m_stats.wideValues;
        encodeSlice(value & 0xFFFFU, 1, 16);
        encodeSlice(value >> 16, 1, bits - 16);
    }
}

void RangeEncoder::encodeResidual(CoderState& state, std::int32_t value) {
    // Fold the sign: 0, 1, -1, 2, -2 ... become 0, 1, 2, 3, 4 ...
    const std::int64_t x = value;
    const std::uint64_t v =
        x > 0 ? static_cast<std::uint64_t>(2 * x - 1) : static_cast<std::uint64_t>(-2 * x);
    if (v >= 0x7FFFFFFFULL)
        throw std::runtime_error("range encoder: residual too large");

    const unsigned extra = state.scale > 0 ? state.scale - 1 : 0;
    const std::uint64_t overflow = v >> extra;
    if (overflow < 63) {
        const auto s = static_cast<unsigned>(overflow);
        encodeSlice(kStart.value[s], kWidth[s], 16);
        encodeBits(static_cast<std::uint32_t>(v & ((1ULL << extra) - 1)), extra);
    } else {
        // Escape: a 5-bit count of raw bits, then the value itself in that many bits.
        const unsigned bits = BitLength(v);
        ++m_stats.escapes;
        encodeSlice(kStart.value[63], kWidth[63], 16);
        encodeSlice(bits, 1, 5);
        encodeBits(static_cast<std::uint32_t>(v), bits);
    }

    const auto half = static_cast<std::int32_t>(v + 1) / 2;
    state.sum = state.sum + static_cast<std::uint32_t>(half) - ((state.sum + 16) >> 5);
    if (state.sum < Boundary(state.scale)) {
        state.scale -= 1;
    } else if (state.sum >= Boundary(state.scale + 1)) {
        state.scale += 1;
    }
    // Past 27 the decoder's boundary table ends; such a stream is not decodable.
    if (state.scale > 27)
        throw std::runtime_error("range encoder: scale beyond its table");
}

CodedSegment RangeEncoder::finishFrame(const std::uint8_t* next) {
    // The decoder ends a frame as if it normalised once more, without taking bytes in.
    unsigned steps = 0;
    while (m_range <= kBottom) {
        m_low.push_back(0);
        m_range <<= 8;
        ++steps;
    }
    ++m_stats.finishSteps[steps < 3 ? steps : 3];
    if (m_version <= 3950 && next != nullptr) {
        // The last 16 bits are the next frame's: the code value's low 15 bits must equal
        // the top 15 of them, and the last bit (behind the code value) is the 16th. The
        // range is above 2^23 here, so a value inside the interval with that ending exists.
        const std::size_t n = m_low.size();
        const std::uint32_t tail = (static_cast<std::uint32_t>(m_low[n - 2]) << 8) | m_low[n - 1];
        const std::uint32_t want = (static_cast<std::uint32_t>(next[0]) << 8) | next[1];
        const std::uint32_t delta = ((want >> 1) - (tail >> 1)) & 0x7FFFU;
        add(2ULL * delta + (want & 1U));
    }
    CodedSegment segment;
    segment.bytes.reserve(m_low.size() + 1);
    segment.bytes.push_back(0);  // the byte that the decoder skips
    segment.bytes.insert(segment.bytes.end(), m_low.begin(), m_low.end());
    segment.advance = segment.bytes.size() - (m_version <= 3950 ? 2 : 0);
    return segment;
}

}  // namespace fixture
