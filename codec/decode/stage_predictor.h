// The stage predictors turn one channel's decoded residuals back into its values: NN-filter
// stages, a short sign-adapted predictor, then an integrator adding 31/32 of the last result.
// This is the common base; the two kinds by format version are in files of their own.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/codec_types.h"
#include "codec/decode/neural_filter.h"

namespace ape {

class StagePredictor {
public:
    StagePredictor() = default;
    StagePredictor(const StagePredictor&) = delete;
    StagePredictor& operator=(const StagePredictor&) = delete;

    virtual ~StagePredictor();
    virtual std::int32_t reconstruct(std::int32_t residual, std::int32_t cross) = 0;
    // Puts the predictor in its frame-start state; returns 0.
    virtual std::int32_t restart() = 0;
};

// Levels 1000 to 4000 for every current file; 5000 from version 3950 on.
bool IsSupportedLevel(std::int32_t compressionLevel, std::int32_t version);

// Builds the NN filters of a level into slots[0] (filter1), slots[1], ...; false when memory
// ran out or the level needs more slots than given. A level that IsSupportedLevel refuses
// builds nothing.
bool BuildLevelFilters(std::unique_ptr<NeuralFilter>* const* slots, std::int32_t slotCount,
                       std::int32_t compressionLevel, std::int32_t version);

}  // namespace ape
