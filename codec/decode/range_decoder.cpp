// The range decoder's tables and its frame-level operations (start and end of a range-coded
// segment, whole arrays for the legacy decoder, raw words). The per-value decoding is the
// cursor's, inline in its header so that the frame decoder's block loop can inline it.
#include "codec/decode/range_decoder.h"

#include "codec/decode/range_cursor.h"

namespace ape {

const std::uint32_t RangeScaleBoundaries[32] = {
    0,         32,        64,         128,         256,      512,      1024,     2048,
    4096,      8192,      16384,      32768,       65536,    131072,   262144,   524288,
    1048576,   2097152,   4194304,    8388608,     16777216, 33554432, 67108864, 134217728,
    268435456, 536870912, 1073741824, 2147483648U, 0,        0,        0,        0};

namespace {

constexpr std::uint32_t kScaledWidths[64] = {
    14824, 13400, 11124, 8507, 6139, 4177, 2755, 1756, 1104, 677, 415, 248, 150, 89, 54, 31,
    19,    11,    7,     4,    2,    1,    1,    1,    1,    1,   1,   1,   1,   1,  1,  1,
    1,     1,     1,     1,    1,    1,    1,    1,    1,    1,   1,   1,   1,   1,  1,  1,
    1,     1,     1,     1,    1,    1,    1,    1,    1,    1,   1,   1,   1,   1,  1,  1};

constexpr std::uint32_t kPivotWidths[64] = {
    19578, 16582, 12257, 7906, 4576, 2366, 1170, 536, 261, 119, 65, 31, 19, 10, 6, 3,
    3,     2,     1,     1,    1,    1,    1,    1,   1,   1,   1,  1,  1,  1,  1, 1,
    1,     1,     1,     1,    1,    1,    1,    1,   1,   1,   1,  1,  1,  1,  1, 1,
    1,     1,     1,     1,    1,    1,    1,    1,   1,   1,   1,  1,  1,  1,  1, 1};

// The starts are the running sums of the widths; bucket b (quotients 64 b .. 64 b + 63) holds
// the symbol of its first quotient, plus 128 when its last quotient lies two or more symbols
// further (then a search is needed, not one comparison).
constexpr SymbolModel MakeModel(const std::uint32_t (&widths)[64]) {
    SymbolModel m{};
    std::uint32_t start = 0;
    for (int s = 0; s < 64; ++s) {
        m.widths[s] = widths[s];
        m.starts[s] = start;
        start += widths[s];
    }
    m.starts[64] = start;
    std::uint32_t symbol = 0;
    for (std::uint32_t b = 0; b < 1024; ++b) {
        while (b * 64U >= m.starts[symbol + 1]) ++symbol;
        std::uint32_t last = symbol;
        while (b * 64U + 63U >= m.starts[last + 1]) ++last;
        m.buckets[b] = static_cast<std::uint8_t>(last <= symbol + 1 ? symbol : symbol + 128U);
    }
    return m;
}

}  // namespace

constexpr SymbolModel ScaledBitsModel = MakeModel(kScaledWidths);
constexpr SymbolModel PivotModel = MakeModel(kPivotWidths);

RangeDecoder::RangeDecoder(ByteStream* source, std::int32_t fileVersion) {
    create(source, BufferBytes, fileVersion);
}

RangeDecoder::~RangeDecoder() = default;

std::int32_t RangeDecoder::decodeResidual(AdaptiveState& state) {
    RangeCursor cursor(*this);
    const std::int32_t value = ResidualCodingOf(version) == ResidualCoding::Pivot
                                   ? cursor.decode<ResidualCoding::Pivot>(state)
                                   : cursor.decode<ResidualCoding::ScaledBits>(state);
    cursor.giveBack();
    return value;
}

void RangeDecoder::resetState(AdaptiveState& state) {
    state.scale = 10;
    state.sum = 16384;
}

void RangeDecoder::startFrame() {
    decodeFailed = false;
    alignToByte();
    // The two bytes read here must lie inside the buffer.
    if (static_cast<std::uint64_t>(bitPosition) + 16U > bitCount)
        refillKeeping(1);
    bitPosition += 8;  // a byte the decoder never uses
    // The code value starts with the top seven bits of the first byte; its lowest bit comes
    // in with the next intake.
    low = byteAtPosition() >> 1;
    bitPosition += 8;
    range = 128;
    refillLimit = bitCount > RefillMarginBits ? bitCount - RefillMarginBits : 0;
}

void RangeDecoder::finishFrame() {
    // The encoder flushed enough bytes to pin the interval; step over them without intake.
    while (range != 0 && range <= IntakeThreshold) {
        bitPosition += 8;
        range <<= 8;
    }
    // In files up to version 3950 the next frame starts 16 bits before that point.
    if (version <= 3950)
        bitPosition = bitPosition >= 16 ? bitPosition - 16 : 0;
}

std::int32_t RangeDecoder::decodeArray(std::int32_t* values, std::int32_t count, std::int32_t) {
    AdaptiveState state{};
    resetState(state);
    startFrame();
    for (std::int32_t i = 0; values != nullptr && i < count; ++i) values[i] = decodeResidual(state);
    finishFrame();
    return 0;
}

std::uint32_t RangeDecoder::decodeRaw(std::int32_t method, std::int32_t, std::int32_t) {
    return method == 0 ? readBits(32) : 0;
}

}  // namespace ape
