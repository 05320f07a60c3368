// The PCM output of a legacy frame: whole channel arrays become interleaved little-endian
// bytes with the frame's CRC, and the checksum of sample magnitudes that files without a CRC
// carry instead. Comparing either with the frame's check word is the frame reader's task.
#pragma once

#include <cstdint>

#include "codec/container/wave_format.h"

namespace ape {

// Writes `count` blocks from the channel values `x` and `y` (y is read for two channels only)
// at `output` and returns the standard CRC-32 of the bytes written. As for current files,
// except that 16-bit samples are not range-checked, 8-bit samples up to version 3830 are the
// value's low byte (not offset by 128), and a mono file of another sample size is written as
// 16 bits. Formats other than one or two channels write nothing.
std::uint32_t writeLegacyFrame(const std::int32_t* x, const std::int32_t* y, std::int32_t count,
                               const WaveFormatEx& format, unsigned char* output,
                               std::int32_t version);

// The sum of the output samples' magnitudes over the frame, wrapping in 32 bits: |x| for one
// channel, |p| + |q| for two (p = x - y / 2, q = p + y).
std::uint32_t legacyChecksum(const std::int32_t* x, const std::int32_t* y, std::int32_t channels,
                             std::int32_t count);

}  // namespace ape
