// Range encoder of the fixture writer. The decoder keeps a 31-bit window of the code value
// that runs one bit behind the byte boundaries; this side keeps the interval's lower end as
// an exact big number (doubled, so that it lines up with the bytes), with carries rippling
// back through the bytes already produced. The frame encoder places the segments.
#include "writer/lib/range_encoder.h"

#include <stdexcept>

namespace fixture {
namespace {

constexpr std::uint32_t kBottom = 1U << 23;

// A 64-symbol model over 16 bits: the widths and their running sums.
struct Model {
    std::uint32_t width[64];
    std::uint32_t start[65];
    constexpr explicit Model(const std::uint32_t (&widths)[64]) : width(), start() {
        for (int s = 0; s < 64; ++s) {
            width[s] = widths[s];
            start[s + 1] = start[s] + widths[s];
        }
    }
};

// Before 3990.
constexpr std::uint32_t kScaledWidths[64] = {
    14824, 13400, 11124, 8507, 6139, 4177, 2755, 1756, 1104, 677, 415, 248, 150, 89, 54, 31,
    19,    11,    7,     4,    2,    1,    1,    1,    1,    1,   1,   1,   1,   1,  1,  1,
    1,     1,     1,     1,    1,    1,    1,    1,    1,    1,   1,   1,   1,   1,  1,  1,
    1,     1,     1,     1,    1,    1,    1,    1,    1,    1,   1,   1,   1,   1,  1,  1};
constexpr Model kScaled(kScaledWidths);
static_assert(kScaled.start[64] == 65536, "symbol widths must cover 16 bits");

// From 3990, where the symbol counts whole pivots in the value.
constexpr std::uint32_t kPivotWidths[64] = {
    19578, 16582, 12257, 7906, 4576, 2366, 1170, 536, 261, 119, 65, 31, 19, 10, 6, 3,
    3,     2,     1,     1,    1,    1,    1,    1,   1,   1,   1,  1,  1,  1,  1, 1,
    1,     1,     1,     1,    1,    1,    1,    1,   1,   1,   1,  1,  1,  1,  1, 1,
    1,     1,     1,     1,    1,    1,    1,    1,   1,   1,   1,  1,  1,  1,  1, 1};
constexpr Model kPivot(kPivotWidths);
static_assert(kPivot.start[64] == 65536, "symbol widths must cover 16 bits");
static_assert(kPivot.start[18] == 65490, "the pivot model's widths of 1 begin at symbol 18");

constexpr std::uint32_t kEscape = 63;
constexpr std::uint32_t kModelTotal = 65536;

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

CoderStats& CoderStats::operator+=(const CoderStats& other) {
    escapes += other.escapes;
    highOverflows += other.highOverflows;
    wideValues += other.wideValues;
    for (int i = 0; i < 4; ++i) finishSteps[i] += other.finishSteps[i];
    return *this;
}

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

void RangeEncoder::encodeSlice(std::uint32_t start, std::uint32_t width, std::uint32_t total) {
    normalise();
    const std::uint32_t r = m_range / total;
    if (r == 0)
        throw std::runtime_error("range encoder: interval too narrow");
    add(2ULL * start * r);
    m_range = width * r;
}

void RangeEncoder::encodeBits(std::uint32_t value, unsigned bits) {
    // Extra bits above 16 are coded as 16 low bits and then the rest from version 3910 on.
    if (bits <= 16 || m_version < 3910) {
        encodeSlice(value, 1, 1U << bits);
    } else {
        ++m_stats.wideValues;
        encodeSlice(value & 0xFFFFU, 1, kModelTotal);
        encodeSlice(value >> 16, 1, 1U << (bits - 16));
    }
}

// The range after normalising, as the decoder has it before each slice.
std::uint32_t RangeEncoder::normalisedRange(std::uint32_t range) {
    while (range <= kBottom) range <<= 8;
    return range;
}

// The range left by a slice of one unit in 2^bits: before 3910 the decoder reads all extra
// bits in one slice, which needs a range of at least 2^bits (more than 23 bits may not fit);
// later versions take more than 16 in two slices, which always fit. 0: it does not fit.
std::uint32_t RangeEncoder::rangeAfterBits(std::uint32_t range, unsigned bits) const {
    if (bits > 16 && m_version >= 3910)
        return normalisedRange(normalisedRange(range) >> 16) >> (bits - 16);
    return normalisedRange(range) >> bits;
}

std::uint32_t RangeEncoder::rangeAfter(std::uint32_t range, const ScaledCoding& coding) const {
    const std::uint32_t symbol =
        kScaled.width[coding.escape ? kEscape : coding.symbol] * (normalisedRange(range) >> 16);
    if (!coding.escape)
        return rangeAfterBits(symbol, coding.bits);
    return rangeAfterBits(normalisedRange(symbol) >> 5, coding.bits);
}

// The codings of v that the interval can take, the plain one first: a symbol for v's high
// part and the scale's extra bits, or the escape with any raw bit count that holds v.
std::vector<RangeEncoder::ScaledCoding> RangeEncoder::codingsFor(std::uint32_t range,
                                                                 std::uint32_t v,
                                                                 const CoderState& state) const {
    std::vector<ScaledCoding> out;
    const unsigned extra = state.scale > 0 ? state.scale - 1 : 0;
    const std::uint32_t overflow = v >> extra;
    if (overflow < kEscape) {
        const ScaledCoding plain{false, overflow, extra};
        if (rangeAfter(range, plain) != 0)
            out.push_back(plain);
    }
    for (unsigned bits = BitLength(v); bits < 32; ++bits) {
        const ScaledCoding escape{true, kEscape, bits};
        if (rangeAfter(range, escape) != 0)
            out.push_back(escape);
        if (!out.empty() && m_version >= 3910)
            break;  // every coding fits there: no need for a choice
    }
    return out;
}

void RangeEncoder::encodeScaled(const CoderState& state, std::uint32_t v,
                                const std::uint32_t* next) {
    const std::vector<ScaledCoding> codings = codingsFor(m_range, v, state);
    if (codings.empty())
        throw std::runtime_error("range encoder: interval too narrow");
    ScaledCoding chosen = codings.front();
    if (next && codings.size() > 1) {
        // Where the choice matters (before 3910), take a coding after which the next value
        // of the run still fits the interval.
        CoderState after = state;
        adapt(after, v);
        for (const ScaledCoding& c : codings) {
            if (!codingsFor(rangeAfter(m_range, c), *next, after).empty()) {
                chosen = c;
                break;
            }
        }
    }
    if (chosen.escape) {
        // Escape: a 5-bit count of raw bits, then the value itself in that many bits.
        ++m_stats.escapes;
        encodeSlice(kScaled.start[kEscape], kScaled.width[kEscape], kModelTotal);
        encodeSlice(chosen.bits, 1, 32);
        encodeBits(v, chosen.bits);
    } else {
        encodeSlice(kScaled.start[chosen.symbol], kScaled.width[chosen.symbol], kModelTotal);
        encodeBits(v & ((1U << chosen.bits) - 1), chosen.bits);
    }
}

void RangeEncoder::encodeByPivot(const CoderState& state, std::uint32_t v) {
    // The pivot is about half the recent mean of v, so most values have an overflow of 0 to
    // 3; the base below the pivot is coded uniformly.
    const std::uint32_t pivot = state.sum / 32 > 0 ? state.sum / 32 : 1;
    const std::uint32_t overflow = v / pivot;
    const std::uint32_t base = v % pivot;
    if (overflow < kEscape) {
        encodeSlice(kPivot.start[overflow], kPivot.width[overflow], kModelTotal);
    } else {
        // Escape: the overflow follows in two 16-bit fields, the high half first.
        ++m_stats.escapes;
        if (overflow >= kModelTotal)
            ++m_stats.highOverflows;
        encodeSlice(kPivot.start[kEscape], kPivot.width[kEscape], kModelTotal);
        encodeSlice(overflow >> 16, 1, kModelTotal);
        encodeSlice(overflow & 0xFFFFU, 1, kModelTotal);
    }
    if (pivot < kModelTotal) {
        encodeSlice(base, 1, pivot);
        return;
    }
    // A pivot too wide for one division of the interval: its top 16 bits (plus one, so that
    // every base below the pivot has a place) and then the bits below them.
    ++m_stats.wideValues;
    const std::uint32_t split = 1U << (BitLength(pivot) - 16);
    encodeSlice(base / split, 1, pivot / split + 1);
    encodeSlice(base % split, 1, split);
}

namespace {

// Fold the sign: 0, 1, -1, 2, -2 ... become 0, 1, 2, 3, 4 ...
std::uint32_t Fold(std::int32_t value) {
    const std::int64_t x = value;
    const std::uint64_t folded =
        x > 0 ? static_cast<std::uint64_t>(2 * x - 1) : static_cast<std::uint64_t>(-2 * x);
    // Larger values would not survive the decoder's halving in the adaptation.
    if (folded >= 0x7FFFFFFFULL)
        throw std::runtime_error("range encoder: residual too large");
    return static_cast<std::uint32_t>(folded);
}

}  // namespace

void RangeEncoder::encodeResidual(CoderState& state, std::int32_t value, const std::int32_t* next) {
    const std::uint32_t v = Fold(value);
    if (m_version >= 3990) {
        encodeByPivot(state, v);
    } else if (next) {
        const std::uint32_t nextV = Fold(*next);
        encodeScaled(state, v, &nextV);
    } else {
        encodeScaled(state, v, nullptr);
    }
    adapt(state, v);
}

void RangeEncoder::adapt(CoderState& state, std::uint32_t v) const {
    const auto half = static_cast<std::int32_t>(v + 1) / 2;
    state.sum = state.sum + static_cast<std::uint32_t>(half) - ((state.sum + 16) >> 5);
    if (m_version >= 3990)
        return;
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
