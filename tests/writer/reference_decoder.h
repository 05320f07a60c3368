// A small, slow reference reading of the compressed frames, written from the documented
// decoding rules for checking the fixture writer on its own (range decoding, filters, stage
// predictors, channel reconstruction, frame placement). Files and headers are not read.
#pragma once

#include <cstdint>
#include <vector>

#include "reference_bits.h"

namespace reference {

struct Stream {
    int version;
    int level;
    int channels;
    int bits;
};

// Decodes every frame of `data` (the stored frame bytes, the first frame at byte 0), checking
// that each frame begins at its entry of `offsets`, and appends the PCM bytes to `pcm`.
// Frames hold `blocksPerFrame` blocks, the last `finalBlocks`. Returns false when a frame's
// check fails (its index goes to `failedFrames`); throws when the reading goes astray.
// `counts`, when given, receives the rarer readings taken over all frames.
bool DecodeFrames(const Stream& stream, const std::vector<std::uint8_t>& data,
                  const std::vector<std::uint32_t>& offsets, std::int32_t blocksPerFrame,
                  std::int32_t finalBlocks, std::vector<std::uint8_t>& pcm,
                  std::vector<int>* failedFrames = nullptr, Counts* counts = nullptr);

}  // namespace reference
