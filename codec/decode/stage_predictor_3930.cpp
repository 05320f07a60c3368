// Building and restarting the predictor of files from 3930 below 3950, and its filters run
// over many values; its per-value stage is inline in the header so that the frame decoder's
// block loop can inline it.
#include "codec/decode/stage_predictor_3930.h"

namespace ape {

StagePredictor3930::StagePredictor3930(std::int32_t compressionLevel, std::int32_t version) {
    std::unique_ptr<NeuralFilter>* const slots[] = {&filter1, &filter2};
    built = BuildLevelFilters(slots, 2, compressionLevel, version);
}

StagePredictor3930::~StagePredictor3930() = default;

bool StagePredictor3930::valid() const {
    return built;
}

std::int32_t StagePredictor3930::restart() {
    if (filter1)
        filter1->restart();
    if (filter2)
        filter2->restart();
    stage = Stage{};
    return 0;
}

void StagePredictor3930::filterRun(std::int32_t* values, std::int32_t count) {
    if (filter2)
        filter2->reconstructRun(values, count);
    if (filter1)
        filter1->reconstructRun(values, count);
}

}  // namespace ape
