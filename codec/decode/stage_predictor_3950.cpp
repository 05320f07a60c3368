// Building and restarting the predictor of files from version 3950 on; its per-value step is
// inline in the header so that the frame decoder's block loop can inline it.
#include "codec/decode/stage_predictor_3950.h"

namespace ape {

StagePredictor3950::StagePredictor3950(std::int32_t compressionLevel, std::int32_t version) {
    // Filters in the order of their numbers; reconstruct runs them from the highest down.
    switch (compressionLevel) {
        case 2000:
            built = BuildFilter(filter1, 16, 11, version);
            break;
        case 3000:
            built = BuildFilter(filter1, 64, 11, version);
            break;
        case 4000:
            built = BuildFilter(filter1, 256, 13, version) && BuildFilter(filter2, 32, 10, version);
            break;
        case 5000:
            // The highest level always adapts by the newer rule, whatever the file's version.
            built = BuildFilter(filter1, 1280, 15, 3980) && BuildFilter(filter2, 256, 13, 3980) &&
                    BuildFilter(filter3, 16, 11, 3980);
            break;
        default:  // 1000: no filters; other levels are refused by IsSupportedLevel
            break;
    }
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
