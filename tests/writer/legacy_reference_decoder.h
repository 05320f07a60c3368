// A small, slow reference reading of legacy frames (versions below 3930), written from the
// documented decoding rules for checking the fixture writer on its own: check words, special
// words, value codes of both schemes, range-coded runs, predictors and the sample form, and
// where each frame starts. Files and headers are not read.
#pragma once

#include <cstdint>
#include <vector>

namespace reference {

struct LegacyStream {
    int version;
    int level;
    int channels;
    int bits;
    bool frameCrc;
};

// Where each frame starts: its byte in `data` and, up to 3800, the bit within that word.
struct FramePlaces {
    std::vector<std::uint32_t> bytes;
    std::vector<std::uint8_t> bits;
};

// Decodes every frame of `data` (the stored frame bytes, the first frame at byte 0), checking
// that each frame begins where the previous one left the reading and where `places` says, and
// appends the PCM bytes to `pcm`. Returns false when a frame fails its check (its index goes
// to `failedFrames`; the next frame is then reached from `places`); throws when the reading
// goes astray.
bool DecodeLegacyFrames(const LegacyStream& stream, const std::vector<std::uint8_t>& data,
                        const FramePlaces& places, std::int32_t blocksPerFrame,
                        std::int32_t finalBlocks, std::vector<std::uint8_t>& pcm,
                        std::vector<int>* failedFrames = nullptr);

}  // namespace reference
