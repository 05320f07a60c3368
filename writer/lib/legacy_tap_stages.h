// Multi-tap stages of the legacy predictor chains, undone: the thirteen-tap stage of 3600 to
// 3699, the sixteen-tap stages from 3700, and the eight-tap stage and long 16-bit filter of
// level 4000 from 3800. Like the gain stages, each gives the input for a wanted output.
#pragma once

#include "writer/lib/legacy_gain_stages.h"

namespace fixture {

LegacySamples UndoThirteenTapStage(const LegacySamples& out);

// From 3700 to 3799 the inputs are lowered by one before the stage, the sum is shifted by 8
// and a zero history value counts as −1 for odd taps; from 3800 none of that, a shift of 9 and
// zero counting as +1.
enum class SixteenTapKind { From3700, From3800 };
LegacySamples UndoSixteenTapStage(SixteenTapKind kind, const LegacySamples& out);

// Eight taps on the stage's own earlier inputs (none before index `start`).
LegacySamples UndoEightTapStage(int start, const LegacySamples& out);

// `taps` 16-bit weights on the low 16 bits of the last `taps` outputs, adapted by their signs.
LegacySamples UndoLongFilter(int taps, int shift, const LegacySamples& out);

}  // namespace fixture
