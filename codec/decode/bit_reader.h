// The base of the bit readers: a window of 32-bit little-endian words over the file's byte
// stream, consumed from the most significant bit, refilled by moving the unread tail to the
// front. Interval decoding lives in RangeDecoder; the legacy reader derives from this too.
#pragma once

#include <cstdint>

#include "codec/codec_types.h"

namespace ape {

class ByteStream;

// Per-channel state that steers the range decoder: a scale index (0..27) that also sets the
// number of extra bits, and a running magnitude of recent values.
struct AdaptiveState {
    std::uint32_t scale;
    std::uint32_t sum;
};

class BitReader {
public:
    BitReader() = default;
    BitReader(const BitReader&) = delete;
    BitReader& operator=(const BitReader&) = delete;

    virtual ~BitReader();

    // What the two codings differ in, used through this base by the legacy frames: `count`
    // values of a frame (the third argument is the legacy reader's frame length), and one raw
    // value by `method` (0: a 32-bit word, for both readers).
    virtual std::int32_t decodeArray(std::int32_t* values, std::int32_t count,
                                     std::int32_t frameBytes) = 0;
    virtual std::uint32_t decodeRaw(std::int32_t method, std::int32_t n, std::int32_t) = 0;

    // Moves the unread tail of the window to its front and fills the rest from the stream.
    CodecError refill();
    // Fills the window from `bytePosition` of the stream (-1: where the stream stands) and
    // starts at `bitOffset` bits into it.
    CodecError seekTo(std::int64_t bytePosition, std::uint32_t bitOffset);
    // The position rounded up to a whole byte; returns it.
    std::uint32_t alignToByte();
    // A window of `byteCount` bytes (whole words) over `stream`, not owned.
    CodecError create(ByteStream* stream, std::int32_t byteCount, std::int32_t version);
    // n = 1..32 (0 gives 0, more than 32 reads 32).
    std::uint32_t readBits(std::uint32_t n);

    // Sticky: a value could not be decoded since the last seekTo or startFrame (quotient >=
    // 65536, scale past 27, zero divisor, escape count past 31). decodeResidual then returns 0.
    bool failed() const { return decodeFailed; }
    // The buffer exists (create succeeded).
    bool valid() const { return buffer != nullptr; }
    std::uint32_t position() const { return bitPosition; }

protected:
    // Word i of the buffer, or 0 past its end: no access ever leaves the buffer, whatever the
    // bit position has become on damaged data.
    std::uint32_t wordAt(std::uint32_t index) const {
        return index < static_cast<std::uint32_t>(wordCount) ? buffer[index] : 0U;
    }
    // The refill of slot 1, keeping `keepWords` consumed words before the current one in the
    // buffer (the range decoder keeps one so that finishFrame may step back into it).
    CodecError refillKeeping(std::uint32_t keepWords);
    // Reads `count` bytes into the buffer from word `firstWord` on; an unread tail is zeroed.
    CodecError fillFrom(std::int32_t firstWord, std::int32_t count);

    std::int32_t wordCount = 0;
    std::int32_t byteCount = 0;
    std::uint32_t bitCount = 0;
    std::int32_t version = 0;
    ByteStream* stream = nullptr;
    std::uint32_t bitPosition = 0;
    // Owned; released by this class's destructor (derived readers must not release it).
    // wordCount words of window and one more that stays 0.
    std::uint32_t* buffer = nullptr;
    bool decodeFailed = false;
};

}  // namespace ape
