// Legacy frame encoder of the fixture writer (versions below 3930): check words (a CRC-32 word
// with FlagFrameCrc, or the coded checksum), special words, each channel's segment (parameter
// block, coded values or a range-coded run from 3900), and the frames' places in the stream:
// at any bit up to 3800, on byte boundaries above. Headers are left to the file writer.
#pragma once

#include <cstdint>

#include "writer/lib/frame_encoder.h"
#include "writer/lib/legacy_value_encoder.h"

namespace fixture {

struct LegacyFrameOptions {
    bool frameCrc = true;
    std::int64_t damageFrame = -1;  // frame whose check word is made wrong
};

// What the encoding used, so that tests can tell which paths they reached.
struct LegacyFrameStats {
    LegacyCodeStats codes;
    std::uint64_t rangeEscapes = 0;
    std::uint64_t rangeWideValues = 0;
    std::uint64_t offsetPairs = 0;  // level-4000 offset pairs written below 3800
};

// Versions whose frames the legacy reader decodes: up to 3890, and 3900 to 3920.
bool LegacyVersionSupported(int version);

// Blocks per frame of an old-layout file, fixed by version and level.
std::int32_t LegacyBlocksPerFrame(int version, int level);

// Buffer size of the legacy bit reader below 3900; frames of the window scheme must fit it.
std::int64_t LegacyReaderBufferBytes(int version, std::int32_t blocksPerFrame);

// Encodes `blocks` blocks of interleaved PCM in frames of `blocksPerFrame` (the file's frame
// size, or smaller for tests of the frame stream alone). `frameOffsets` hold each frame's
// byte and `frameBits` its bit within the 32-bit word there (up to 3800; 0 above). Throws
// std::invalid_argument / std::runtime_error for what cannot be coded.
EncodedData EncodeLegacyFrames(const StreamFormat& format, const LegacyFrameOptions& options,
                               const std::uint8_t* pcm, std::int64_t blocks,
                               std::int32_t blocksPerFrame, LegacyFrameStats* stats = nullptr);

}  // namespace fixture
