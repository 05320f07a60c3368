// Forward stage predictors of the fixture writer, both kinds (files 3930 to 3949, and 3950
// on, the latter also with its history, taps and sums in 64 bits): from a channel value to the
// residual that the decoder's predictor turns back into it, NN filters included. The frame
// encoder chooses the channels and the cross input.
#pragma once

#include <cstdint>
#include <memory>

namespace fixture {

class StageEncoder {
public:
    virtual ~StageEncoder() = default;
    virtual void restart() = 0;
    // The residual to code so that the decoder reconstructs `value`; `cross` is the other
    // channel's input (ignored by files below 3950).
    virtual std::int32_t residualFor(std::int32_t value, std::int32_t cross) = 0;
    // Since the last restart, a prediction of the 64-bit arithmetic differed from what the
    // 32-bit one makes of the same state: a decoder in 32 bits goes wrong in this frame.
    virtual bool overflowed() const { return false; }
};

// Throws std::invalid_argument for a level that the version does not support, or for the
// 64-bit arithmetic (`wide`) before version 3950.
std::unique_ptr<StageEncoder> MakeStageEncoder(int compressionLevel, int version,
                                               bool wide = false);

// True when the level can be coded for the version (1000..4000, and 5000 from 3950).
bool LevelSupported(int compressionLevel, int version);

}  // namespace fixture
