// The range decoder's tables and its frame-level operations (start and end of a range-coded
// segment, whole arrays for the legacy decoder, raw words). The per-value decoding is inline
// in the header so that the frame decoder's block loop can inline it.
#include "codec/decode/range_decoder.h"

namespace ape {

const std::uint32_t RangeScaleBoundaries[32] = {
    0,         32,        64,         128,         256,      512,      1024,     2048,
    4096,      8192,      16384,      32768,       65536,    131072,   262144,   524288,
    1048576,   2097152,   4194304,    8388608,     16777216, 33554432, 67108864, 134217728,
    268435456, 536870912, 1073741824, 2147483648U, 0,        0,        0,        0};

const std::uint32_t RangeSymbolWidths[64] = {
    14824, 13400, 11124, 8507, 6139, 4177, 2755, 1756, 1104, 677, 415, 248, 150, 89, 54, 31,
    19,    11,    7,     4,    2,    1,    1,    1,    1,    1,   1,   1,   1,   1,  1,  1,
    1,     1,     1,     1,    1,    1,    1,    1,    1,    1,   1,   1,   1,   1,  1,  1,
    1,     1,     1,     1,    1,    1,    1,    1,    1,    1,   1,   1,   1,   1,  1,  1};

const std::uint32_t RangeSymbolStarts[65] = {
    0,     14824, 28224, 39348, 47855, 53994, 58171, 60926, 62682, 63786, 64463, 64878, 65126,
    65276, 65365, 65419, 65450, 65469, 65480, 65487, 65491, 65493, 65494, 65495, 65496, 65497,
    65498, 65499, 65500, 65501, 65502, 65503, 65504, 65505, 65506, 65507, 65508, 65509, 65510,
    65511, 65512, 65513, 65514, 65515, 65516, 65517, 65518, 65519, 65520, 65521, 65522, 65523,
    65524, 65525, 65526, 65527, 65528, 65529, 65530, 65531, 65532, 65533, 65534, 65535, 65536};

const std::uint32_t PivotSymbolWidths[64] = {
    19578, 16582, 12257, 7906, 4576, 2366, 1170, 536, 261, 119, 65, 31, 19, 10, 6, 3,
    3,     2,     1,     1,    1,    1,    1,    1,   1,   1,   1,  1,  1,  1,  1, 1,
    1,     1,     1,     1,    1,    1,    1,    1,   1,   1,   1,  1,  1,  1,  1, 1,
    1,     1,     1,     1,    1,    1,    1,    1,   1,   1,   1,  1,  1,  1,  1, 1};

const std::uint32_t PivotSymbolStarts[65] = {
    0,     19578, 36160, 48417, 56323, 60899, 63265, 64435, 64971, 65232, 65351, 65416, 65447,
    65466, 65476, 65482, 65485, 65488, 65490, 65491, 65492, 65493, 65494, 65495, 65496, 65497,
    65498, 65499, 65500, 65501, 65502, 65503, 65504, 65505, 65506, 65507, 65508, 65509, 65510,
    65511, 65512, 65513, 65514, 65515, 65516, 65517, 65518, 65519, 65520, 65521, 65522, 65523,
    65524, 65525, 65526, 65527, 65528, 65529, 65530, 65531, 65532, 65533, 65534, 65535, 65536};

RangeDecoder::RangeDecoder(ByteStream* source, std::int32_t fileVersion) {
    create(source, BufferBytes, fileVersion);
}

RangeDecoder::~RangeDecoder() = default;

std::int32_t RangeDecoder::decodeResidual(AdaptiveState& state) {
    return ResidualCodingOf(version) == ResidualCoding::Pivot
               ? decodeValue<ResidualCoding::Pivot>(state)
               : decodeValue<ResidualCoding::ScaledBits>(state);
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
    const std::uint32_t first = byteAtPosition();
    bitPosition += 8;
    lastBytes = first;
    low = first >> 1;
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
