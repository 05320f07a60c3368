// Legacy sample form of the fixture writer: the two channel arrays of a frame that the legacy
// reader turns into the frame's PCM bytes (p = x − y/2 and q = p + y, 8-bit samples unsigned
// up to 3830), and the checksum of frames stored without a CRC. Prediction is left to others.
#pragma once

#include <cstdint>

#include "writer/lib/frame_encoder.h"
#include "writer/lib/legacy_gain_stages.h"

namespace fixture {

struct LegacyChannels {
    LegacySamples x;
    LegacySamples y;  // empty for mono
};

// The arrays for `count` blocks of `pcm` from block `first`.
LegacyChannels LegacyChannelsFor(const StreamFormat& format, const std::uint8_t* pcm,
                                 std::int64_t first, std::int64_t count);

// The sum of |p| + |q| over the blocks (|x| for mono), wrapping in 32 bits.
std::uint32_t LegacyChecksum(const LegacyChannels& channels);

}  // namespace fixture
