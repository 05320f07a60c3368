// A small, slow reference reading of the compressed frames, written from the documented
// decoding rules for checking the fixture writer on its own (range decoding, filters, stage
// predictors, channel reconstruction, frame placement). Files and headers are not read.
#pragma once

#include <cstdint>
#include <vector>

namespace reference {

struct Stream {
    int version;
    int level;
    int channels;
    int bits;
};

// Decodes frame by frame from `data` (the stored frame bytes, first frame at 0), starting at
// frame `firstFrame` located at byte `offset`. Appends PCM bytes to `pcm`, returns false when
// a full frame's check fails. Frames are `blocksPerFrame` long, the last `finalBlocks`.
bool DecodeFrames(const Stream& stream, const std::vector<std::uint8_t>& data,
                  const std::vector<std::uint32_t>& offsets, std::int32_t blocksPerFrame,
                  std::int32_t finalBlocks, std::vector<std::uint8_t>& pcm,
                  std::vector<int>* failedFrames = nullptr);

}  // namespace reference
