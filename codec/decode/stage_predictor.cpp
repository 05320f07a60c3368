// The common part of the stage predictors: the base destructor and the levels that the
// current decoder supports. The predictors themselves are in their own files.
#include "codec/decode/stage_predictor.h"

#include <new>

namespace ape {

StagePredictor::~StagePredictor() = default;

bool IsSupportedLevel(std::int32_t compressionLevel, std::int32_t version) {
    switch (compressionLevel) {
        case 1000:
        case 2000:
        case 3000:
        case 4000:
            return true;
        case 5000:
            return version >= 3950;
        default:
            return false;
    }
}

bool BuildFilter(OwnedPtr<NeuralFilter>& slot, std::int32_t order, std::int32_t shift,
                 std::int32_t version) {
    slot.assign(new (std::nothrow) NeuralFilter(order, shift, version), false, true);
    return slot && slot->valid();
}

}  // namespace ape
