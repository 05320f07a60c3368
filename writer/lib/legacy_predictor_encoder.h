// Forward legacy predictors of the fixture writer: from one channel's samples of one frame to
// the values that the reader's predictor of the level and version band turns back into them,
// for all fifteen variants. Coding the values and choosing the offsets are left to others.
#pragma once

#include "writer/lib/legacy_gain_stages.h"
#include "writer/lib/legacy_offset_stages.h"

namespace fixture {

// Levels 1000 to 4000 exist in every legacy version.
bool LegacyLevelSupported(int level);

// Level 4000 below 3800 needs the channel's offsets; every other variant ignores them.
bool LegacyUsesOffsets(int level, int version);

// The values to code for `samples`. Throws std::invalid_argument for an unknown level.
LegacySamples LegacyResiduals(int level, int version, const LegacySamples& samples,
                              const Level4000Offsets* offsets = nullptr);

}  // namespace fixture
