// Frame encoder of the fixture writer: turns PCM blocks into the compressed frame data of a
// file (check words, special-frame words, range-coded residuals), laid out as 32-bit
// little-endian words with each frame's byte offset. Headers and tags are left to the file
// writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "writer/lib/range_encoder.h"

namespace fixture {

struct StreamFormat {
    int version = 3990;
    int level = 2000;
    int channels = 2;
    int bits = 16;
    // From 3950: the stage predictor's history, taps and sums in 64 bits, as some encoders
    // keep them for audio of more than 16 bits.
    bool wideStage = false;
    int blockAlign() const { return channels * (bits / 8); }
};

// Special-frame word bits.
enum : std::uint32_t {
    kFrameSilentMono = 1,    // mono: the frame is silent
    kFrameSilentStereo = 3,  // stereo: both bits make the frame silent
    kFrameSingleCoded = 4,   // stereo: both channels equal, only X is coded
};

struct EncodedData {
    std::vector<std::uint8_t> bytes;          // as stored in the file
    std::vector<std::uint32_t> frameOffsets;  // byte offset of each frame within `bytes`
    std::vector<std::uint8_t> frameBits;      // legacy: bit of the frame's start in its word
    std::vector<std::uint32_t> frameFlags;    // special-frame word of each frame (0: none)
    CoderStats coding;                        // the rarer codings reached, over all frames
    // With wideStage: the frames that a decoder in 32-bit arithmetic gets wrong.
    std::int64_t overflowFrames = 0;
};

// Encodes `blocks` blocks of interleaved PCM (`pcm`, blocks × blockAlign bytes, WAV byte
// order) in frames of `blocksPerFrame`. Frame `damageFrame` (if not negative) gets a wrong
// check word. Throws std::invalid_argument / std::runtime_error on what cannot be coded.
EncodedData EncodeFrames(const StreamFormat& format, const std::uint8_t* pcm, std::int64_t blocks,
                         std::int32_t blocksPerFrame, std::int64_t damageFrame = -1);

// Throws std::invalid_argument for what no frame codes: other than one or two channels, other
// than 8, 16 or 24 bits, frames of no blocks, a negative number of blocks.
void CheckFrameShape(const StreamFormat& format, std::int64_t blocks, std::int32_t blocksPerFrame);

// The signed value of sample `channel` of block `block` (8-bit samples are centred on 0).
std::int32_t SampleAt(const StreamFormat& format, const std::uint8_t* pcm, std::int64_t block,
                      int channel);

}  // namespace fixture
