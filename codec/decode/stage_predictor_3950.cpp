// Building and restarting the predictor of files from version 3950 on; its per-value step is
// inline in the header so that the frame decoder's block loop can inline it.
#include "codec/decode/stage_predictor_3950.h"

namespace ape {

StagePredictor3950::StagePredictor3950(std::int32_t compressionLevel, std::int32_t version) {
    OwnedPtr<NeuralFilter>* const slots[] = {&filter1, &filter2, &filter3};
    built = BuildLevelFilters(slots, 3, compressionLevel, version);
}

StagePredictor3950::~StagePredictor3950() = default;

bool StagePredictor3950::valid() const {
    return built && historyA.valid() && historyB.valid() && signsA.valid() && signsB.valid();
}

std::int32_t StagePredictor3950::restart() {
    if (filter1)
        filter1->restart();
    if (filter2)
        filter2->restart();
    if (filter3)
        filter3->restart();
    const std::int32_t startA[4] = {360, 317, -109, 98};
    for (int i = 0; i < 4; ++i) coefA[i] = startA[i];
    for (int i = 0; i < 5; ++i) coefB[i] = 0;
    historyA.reset();
    historyB.reset();
    signsA.reset();
    signsB.reset();
    lastOutput = 0;
    lastCross = 0;
    lastStage = 0;
    return 0;
}

}  // namespace ape
