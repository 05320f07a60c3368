// Building and restarting the predictor of files from version 3950 on, and its filters run
// over many values; its per-value stage is inline in the header so that the frame decoder's
// block loop can inline it.
#include "codec/decode/stage_predictor_3950.h"

namespace ape {

StagePredictor3950::StagePredictor3950(std::int32_t compressionLevel, std::int32_t version) {
    std::unique_ptr<NeuralFilter>* const slots[] = {&filter1, &filter2, &filter3};
    built = BuildLevelFilters(slots, 3, compressionLevel, version);
}

StagePredictor3950::~StagePredictor3950() = default;

bool StagePredictor3950::valid() const {
    return built;
}

std::int32_t StagePredictor3950::restart() {
    if (filter1)
        filter1->restart();
    if (filter2)
        filter2->restart();
    if (filter3)
        filter3->restart();
    stage = Stage{};
    wideStage = WideStage{};
    return 0;
}

void StagePredictor3950::filterRun(std::int32_t* values, std::int32_t count) {
    if (filter3)
        filter3->reconstructRun(values, count);
    if (filter2)
        filter2->reconstructRun(values, count);
    if (filter1)
        filter1->reconstructRun(values, count);
}

}  // namespace ape
