// Offset stages of level 4000 below 3800, undone, and the offsets themselves: the writer picks
// them per channel and frame and stores them in the parameter block ahead of the channel's
// values. The level-3000 chain that follows them in the reader is left to the predictor encoder.
#pragma once

#include <cstdint>
#include <vector>

#include "writer/lib/legacy_gain_stages.h"

namespace fixture {

struct Level4000Offsets {
    int count = 0;              // c: c + 1 pairs follow
    std::vector<int> offsetsB;  // the first field of each pair
    std::vector<int> offsetsA;  // the second field of each pair
};

// Field widths of the parameter block: the count field and each pair field.
struct OffsetFieldWidths {
    int countBits;
    int offsetBits;
};
OffsetFieldWidths Level4000FieldWidths(int version);

// Offsets for one channel of one frame, spread over the count and offset ranges (zero
// offsets, which turn a stage into a copy, included) by `seed`.
Level4000Offsets ChooseLevel4000Offsets(int version, std::uint32_t seed);

// The reader runs the pairs from the last to the first, then its level-3000 chain; this undoes
// the pair stages, given the level-3000 chain's input.
LegacySamples UndoOffsetStages(int version, const Level4000Offsets& offsets,
                               const LegacySamples& out);

}  // namespace fixture
