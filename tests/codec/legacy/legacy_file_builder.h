// A test-only builder of small legacy APE files (old header layout, 16-bit or 8-bit, one or two
// channels) around hand-chosen channel values. The values are coded the simplest way the
// window scheme allows: values of -1, 0 and 1 only, so that after the first five codes (ten
// low bits each) every code is a bare unary prefix; files from 3900 hold silent frames or a
// single range-coded segment. The check words come from the codec's own predictor and sample
// writer: what the tests built on this pin is where frames are found and how they are
// checked and delivered, not how values are rebuilt (the predictor tests do that).
#pragma once

#include <cstdint>
#include <vector>

#include "codec/legacy/legacy_predictor.h"

namespace legacy_test {

using Bytes = std::vector<std::uint8_t>;
using Values = std::vector<std::int32_t>;

struct FrameRecipe {
    Values x;  // the coded values of each channel (before prediction is reversed)
    Values y;  // stereo only
    // Files with a frame CRC above 3820: bit 31 of the check word, then this word.
    bool writeSpecial = false;
    std::uint32_t special = 0;
    bool damageCheck = false;    // the stored CRC or checksum is off by one
    ape::LegacyOffsets offsets;  // level 4000 below 3800: the frame's offsets
};

enum class SeekTable { Correct, LaterFramesAtFrame0 };

struct FileRecipe {
    int version = 3800;
    int level = 1000;
    int channels = 2;
    int bits = 16;
    bool frameCrc = true;
    std::vector<FrameRecipe> frames;
    SeekTable seekTable = SeekTable::Correct;
};

struct BuiltFile {
    Bytes file;
    Bytes pcm;                                  // what the decoder must deliver
    std::vector<std::uint64_t> frameStartBits;  // from the first frame's first byte
    std::vector<std::uint32_t> storedChecks;    // the check word of each frame as stored
};

// Frame length of a version and level in the old layout.
std::int32_t BlocksPerFrame(int version, int level);

// Values of -1, 0 and 1 (mostly 0 and 1), different for every seed.
Values SmallValues(std::size_t n, std::uint32_t seed);

// Throws std::logic_error for values or versions this builder cannot code.
BuiltFile BuildLegacyFile(const FileRecipe& recipe);

// A recipe of `frames` frames of small values (the last one `finalBlocks` long).
FileRecipe SimpleRecipe(int version, int frames, std::int32_t finalBlocks, int channels = 2);

}  // namespace legacy_test
