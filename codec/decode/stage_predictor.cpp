// The common part of the stage predictors: the base destructor and the one table of the NN
// filters that each compression level runs. The predictors themselves are in their own files.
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

namespace {

struct FilterShape {
    std::int32_t order;  // 0: no filter in this slot
    std::int32_t shift;
};

// The (order, shift) of filter1, filter2 and filter3 of each level; reconstruct runs them
// from the highest-numbered down.
struct LevelFilters {
    std::int32_t level;
    FilterShape filters[3];
};
constexpr LevelFilters kLevelFilters[] = {
    {1000, {}},
    {2000, {{16, 11}}},
    {3000, {{64, 11}}},
    {4000, {{256, 13}, {32, 10}}},
    {5000, {{1280, 15}, {256, 13}, {16, 11}}},
};

}  // namespace

bool BuildLevelFilters(std::unique_ptr<NeuralFilter>* const* slots, std::int32_t slotCount,
                       std::int32_t compressionLevel, std::int32_t version) {
    if (!IsSupportedLevel(compressionLevel, version))
        return true;  // nothing to build; the decoder refuses such files before using them
    // The highest level always adapts by the newer rule, whatever the file's version.
    const std::int32_t filterVersion = compressionLevel == 5000 ? 3980 : version;
    for (const LevelFilters& entry : kLevelFilters) {
        if (entry.level != compressionLevel)
            continue;
        for (std::int32_t i = 0; i < 3 && entry.filters[i].order > 0; ++i) {
            if (i >= slotCount)
                return false;
            std::unique_ptr<NeuralFilter>& slot = *slots[i];
            slot.reset(new (std::nothrow) NeuralFilter(entry.filters[i].order,
                                                       entry.filters[i].shift, filterVersion));
            if (!slot || !slot->valid())
                return false;
        }
    }
    return true;
}

}  // namespace ape
