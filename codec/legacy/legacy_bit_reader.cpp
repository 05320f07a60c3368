// The legacy value codes: unary prefixes, the window scheme and the running-sum scheme, raw
// reads, and the choice of reader by version. No read leaves the buffer whatever the data: a
// prefix that reaches the buffer's end refills it, and one longer than the whole buffer marks
// the value undecodable (no file the format can describe holds such a prefix).
#include "codec/legacy/legacy_bit_reader.h"

#include <algorithm>
#include <new>

#include "codec/decode/range_decoder.h"

namespace ape {

namespace {

// The number of significant bits of x: 0 for 0, 1 for 1, 2 for 2 and 3, ...
std::uint32_t BitLength(std::uint32_t x) {
    return x == 0 ? 0U : 32U - static_cast<std::uint32_t>(__builtin_clz(x));
}

// Codes 0, 1, 2, 3, 4 stand for 0, 1, -1, 2, -2. The window scheme halves the code as a
// signed number, the running-sum scheme as an unsigned one; they differ only from 2^31 on.
std::int32_t WindowValue(std::uint32_t code) {
    const std::int32_t half = static_cast<std::int32_t>(code) >> 1;
    return (code & 1U) ? half + 1 : -half;
}
std::int32_t RunningSumValue(std::uint32_t code) {
    const std::uint32_t half = code >> 1;
    return (code & 1U) ? static_cast<std::int32_t>(half + 1U) : -static_cast<std::int32_t>(half);
}

void WindowValues(std::int32_t* values, std::int32_t from, std::int32_t to) {
    for (std::int32_t i = from; i < to; ++i)
        values[i] = WindowValue(static_cast<std::uint32_t>(values[i]));
}

// The window scheme keeps k = bitlen(s / 128) for a window sum s through these bounds.
std::uint64_t WindowLower(std::uint32_t k) {
    return k == 0 ? 0U : 64ULL << k;
}
std::uint64_t WindowUpper(std::uint32_t k) {
    return 128ULL << k;
}

constexpr std::int32_t kLargestBufferBytes = 1 << 28;  // keeps the bit count within 32 bits
constexpr std::uint32_t kHighestLowBits = 27;          // the running sum's boundary table ends

}  // namespace

std::int32_t LegacyBitReader::BufferBytes(std::int32_t fileVersion, std::int32_t blocksPerFrame) {
    if (fileVersion > 3890)
        return 262144;
    if (fileVersion > 3880)
        return 65536;
    const std::int64_t estimate = static_cast<std::int64_t>(blocksPerFrame) * 50 / 8;
    if (estimate <= 262144)
        return 262144;
    std::int64_t bytes = 262144;
    while (bytes < estimate && bytes < kLargestBufferBytes) bytes *= 2;
    return static_cast<std::int32_t>(bytes);
}

LegacyBitReader::LegacyBitReader(ByteStream* source, std::int32_t fileVersion,
                                 std::int32_t blocksPerFrame) {
    create(source, BufferBytes(fileVersion, blocksPerFrame), fileVersion);
    // The running-sum scheme refills before a value once fewer bits than this margin remain.
    const std::uint32_t margin = fileVersion <= 3880 ? 131072U : 512U;
    refillLimit = bitCount > margin ? bitCount - margin : 0U;
}

LegacyBitReader::~LegacyBitReader() = default;

// Zero bits up to a one bit, which is consumed too; returns the number of zeros. The scan
// takes a word at a time; at the buffer's end the buffer is refilled, so a prefix may span
// refills, but one longer than the buffer cannot be decoded.
std::uint32_t LegacyBitReader::readUnary() {
    if (decodeFailed)
        return 0;
    std::uint32_t zeros = 0;
    for (;;) {
        if (bitPosition >= bitCount)
            refillKeeping(0);
        const std::uint32_t offset = bitPosition & 31U;
        const std::uint32_t unread = wordAt(bitPosition >> 5) << offset;
        if (unread != 0) {
            const auto lead = static_cast<std::uint32_t>(__builtin_clz(unread));
            bitPosition += lead + 1U;
            return zeros + lead;
        }
        zeros += 32U - offset;
        bitPosition += 32U - offset;
        if (zeros > bitCount) {
            decodeFailed = true;
            return 0;
        }
    }
}

// One code: the unary prefix above `lowBitCount` raw low bits, in 32 bits.
std::uint32_t LegacyBitReader::readCode(std::uint32_t lowBitCount) {
    const std::uint32_t prefix = readUnary();
    if (lowBitCount == 0 || decodeFailed)
        return prefix;
    const std::uint32_t low = BitReader::readBits(lowBitCount);
    return (lowBitCount >= 32 ? 0U : prefix << lowBitCount) | low;
}

std::uint32_t LegacyBitReader::decodeRaw(std::int32_t method, std::int32_t n, std::int32_t) {
    switch (method) {
        case 0:
            return BitReader::readBits(32);
        case 1: {
            const std::uint32_t prefix = readUnary();
            if (n <= 0 || decodeFailed)
                return prefix;
            const auto bits = static_cast<std::uint32_t>(n);
            const std::uint32_t low = BitReader::readBits(bits);
            return (bits >= 32 ? 0U : prefix << bits) | low;
        }
        case 2:
            return n <= 0 ? 0U : BitReader::readBits(static_cast<std::uint32_t>(n));
        default:
            return 0;
    }
}

std::int32_t LegacyBitReader::decodeArray(std::int32_t* values, std::int32_t count,
                                          std::int32_t frameBytes) {
    if (values == nullptr || count <= 0)
        return 0;
    if (version < 3860)
        decodeWindow(values, count, frameBytes);
    else if (version <= 3890)
        decodeRunningSum(values, count);
    return 0;
}

// The window scheme. The number of low bits k follows the codes read so far: 10 for the
// first five, then half their running average, and from code 64 on bitlen(s / 128) of the sum
// s of the last 64 codes. The codes stay unsigned in `values` while the window needs them.
void LegacyBitReader::decodeWindow(std::int32_t* values, std::int32_t count,
                                   std::int32_t frameBytes) {
    // One refill up front when the frame may not fit in what is left of the buffer; reads
    // that still reach the buffer's end refill it themselves.
    const std::int64_t need = frameBytes > 0 ? static_cast<std::int64_t>(frameBytes) * 8 + 32
                                             : static_cast<std::int64_t>(count) * 50;
    if (need > static_cast<std::int64_t>(wordCount) * 32 - bitPosition)
        refillKeeping(0);

    auto* codes = reinterpret_cast<std::uint32_t*>(values);
    const std::int32_t head = std::min(count, 5);
    for (std::int32_t i = 0; i < head; ++i) codes[i] = readCode(10);
    if (count <= 5) {
        WindowValues(values, 0, count);
        return;
    }

    std::uint32_t s = codes[0] + codes[1] + codes[2] + codes[3] + codes[4];
    std::uint32_t k = BitLength(s / 10);
    const std::int32_t ramp = std::min(count, 64);
    for (std::int32_t i = 5; i < ramp; ++i) {
        codes[i] = readCode(k);
        s += codes[i];
        k = BitLength((s / static_cast<std::uint32_t>(i + 1)) / 2);
    }
    if (count <= 64) {
        WindowValues(values, 0, count);
        return;
    }

    k = BitLength(s / 128);
    for (std::int32_t i = 64; i < count; ++i) {
        codes[i] = readCode(k);
        const std::uint32_t leaving = codes[i - 64];
        s = s + codes[i] - leaving;
        values[i - 64] = WindowValue(leaving);
        if (s < WindowLower(k)) {
            while (s < WindowLower(k)) --k;
        } else {
            while (s >= WindowUpper(k)) ++k;
        }
    }
    WindowValues(values, count - 64, count);
}

// The running-sum scheme: k starts at 10 for every array and moves by one step per value
// along the range decoder's scale boundaries; above 3880 a prefix of 16 or more raises k by 4
// for each 16 and keeps only the rest as the prefix.
void LegacyBitReader::decodeRunningSum(std::int32_t* values, std::int32_t count) {
    lowBits = 10;
    sum = 16384;
    for (std::int32_t i = 0; i < count; ++i) {
        if (bitPosition > refillLimit)
            refillKeeping(0);
        std::uint32_t prefix = readUnary();
        if (version > 3880 && prefix >= 16) {
            const std::uint64_t raised = lowBits + 4ULL * (prefix / 16);
            lowBits = static_cast<std::uint32_t>(std::min<std::uint64_t>(raised, 32));
            prefix %= 16;
        }
        // Only damaged data takes k past the boundary table; the value cannot be decoded.
        if (lowBits > kHighestLowBits)
            decodeFailed = true;
        if (decodeFailed) {
            std::fill(values + i, values + count, 0);
            return;
        }
        const std::uint32_t code =
            lowBits == 0 ? prefix : (prefix << lowBits) | BitReader::readBits(lowBits);
        sum = sum + code - ((sum + 8U) >> 4);
        if (sum < RangeScaleBoundaries[lowBits])
            --lowBits;
        else if (sum >= RangeScaleBoundaries[lowBits + 1])
            ++lowBits;
        values[i] = RunningSumValue(code);
    }
}

BitReader* createBitReader(ByteStream* stream, std::int32_t version, std::int32_t blocksPerFrame) {
    BitReader* reader = nullptr;
    if (version >= 3900)
        reader = new (std::nothrow) RangeDecoder(stream, version);
    else
        reader = new (std::nothrow) LegacyBitReader(stream, version, blocksPerFrame);
    if (reader != nullptr && !reader->valid()) {
        delete reader;
        return nullptr;
    }
    return reader;
}

}  // namespace ape
