// Range encoder of the fixture writer: codes one frame segment of residuals into the bytes
// that the frame decoder's range decoder reads back, in the coding of the file's version
// (scaled extra bits before 3990, a pivot from the running magnitude from 3990 on). The frame
// layout around the segment (check words, special-frame word, placement) is left to the
// frame encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fixture {

// Per-channel adaptation (scale, sum); restarts at (10, 16384) with every frame. From 3990
// only the sum steers the coding; the scale keeps its start value.
struct CoderState {
    std::uint32_t scale = 10;
    std::uint32_t sum = 16384;
};

// The bytes of one coded segment, in the order the decoder consumes them, beginning with
// the byte that the decoder skips. The next frame starts `advance` bytes after the first.
struct CodedSegment {
    std::vector<std::uint8_t> bytes;
    std::size_t advance = 0;
};

// How often the rarer codings were used, so that tests can tell which paths they reached.
struct CoderStats {
    // Values coded with the escape symbol. Before 3990 a 5-bit count of raw bits follows it;
    // from 3990 the overflow follows as two 16-bit fields.
    std::uint64_t escapes = 0;
    // Escapes from 3990 whose overflow needs its high 16-bit field (65536 or more).
    std::uint64_t highOverflows = 0;
    // Values whose base was coded in two steps: before 3990 more than 16 extra bits (from
    // 3910), from 3990 a pivot of 65536 or more.
    std::uint64_t wideValues = 0;
    // Frame ends by the number of bytes the decoder steps over without taking them in
    // (0, 1, 2, 3 or more): with 0 or 1 the bytes that the next frame shares in files up to
    // 3950 were read by this frame's last values too.
    std::uint64_t finishSteps[4] = {};

    CoderStats& operator+=(const CoderStats& other);
};

class RangeEncoder {
public:
    explicit RangeEncoder(int version) : m_version(version) {}

    void startFrame();
    // Throws std::runtime_error for a value that the format cannot carry. Given the value
    // that follows in the same run, a coding is chosen that leaves room for it.
    void encodeResidual(CoderState& state, std::int32_t value, const std::int32_t* next = nullptr);
    // Ends the segment. For files up to 3950 the decoder steps back 16 bits at the frame end,
    // so the last two bytes are also the next frame's first two: pass them in `next` (null
    // for the last frame) and the code value is chosen so that it ends in those bits.
    CodedSegment finishFrame(const std::uint8_t* next);
    const CoderStats& stats() const { return m_stats; }

private:
    void normalise();
    void add(std::uint64_t value);
    // Narrows the interval to [start, start + width) of `total` equal parts of it (the
    // remainder of the division is given up, as the decoder does).
    void encodeSlice(std::uint32_t start, std::uint32_t width, std::uint32_t total);
    // The coding before 3990: symbol from the scale's extra bits, or escape and bit count.
    // Before 3910 a value may have several codings that fit; `next` steers the choice.
    struct ScaledCoding {
        bool escape;
        std::uint32_t symbol;
        unsigned bits;  // raw bits after the symbol (after the 5-bit count for the escape)
    };
    static std::uint32_t normalisedRange(std::uint32_t range);
    std::uint32_t rangeAfterBits(std::uint32_t range, unsigned bits) const;
    std::uint32_t rangeAfter(std::uint32_t range, const ScaledCoding& coding) const;
    std::vector<ScaledCoding> codingsFor(std::uint32_t range, std::uint32_t v,
                                         const CoderState& state) const;
    void encodeScaled(const CoderState& state, std::uint32_t v, const std::uint32_t* next);
    void encodeBits(std::uint32_t value, unsigned bits);
    // The coding from 3990: v = base + overflow × pivot, the pivot following the sum.
    void encodeByPivot(const CoderState& state, std::uint32_t v);
    void adapt(CoderState& state, std::uint32_t v) const;

    int m_version;
    CoderStats m_stats;
    std::uint32_t m_range = 0;
    // Twice the interval's lower end (the code value one bit behind the bytes), big-endian,
    // one byte per intake: exactly the bytes after the skipped one.
    std::vector<std::uint8_t> m_low;
};

}  // namespace fixture
