// The stage predictor of files from version 3930 up to 3950: the level's NN filters, a
// fourth-order stage on the last output and its first differences with sign-adapted taps
// (a zero term counts as positive), then the integrator. No cross-channel input.
#pragma once

#include <cstdint>

#include "codec/codec_types.h"
#include "codec/decode/history_window.h"
#include "codec/decode/neural_filter.h"
#include "codec/decode/stage_predictor.h"
#include "codec/decode/wrap_arith.h"

namespace ape {

class StagePredictor3930 final : public StagePredictor {
public:
    // Builds the filters of the level (none for a level that IsSupportedLevel refuses).
    // Nothing is meaningful before the first restart().
    StagePredictor3930(std::int32_t compressionLevel, std::int32_t version);
    ~StagePredictor3930() override;

    // Every buffer and filter could be allocated.
    bool valid() const;
    inline std::int32_t reconstruct(std::int32_t residual, std::int32_t cross) override;
    std::int32_t restart() override;

private:
    // +1 for a non-negative term, -1 for a negative one: the direction of a tap's move.
    static std::int32_t step(std::int32_t term) { return term < 0 ? -1 : 1; }

    HistoryWindow<std::int32_t> stageHistory{PredictorHistory, PredictorWindow};
    std::int32_t coef[4] = {360, 317, -109, 98};
    std::int32_t lastOutput = 0;
    bool built = true;  // every allocation succeeded
    OwnedPtr<NeuralFilter> filter1;
    OwnedPtr<NeuralFilter> filter2;
};

inline std::int32_t StagePredictor3930::reconstruct(std::int32_t residual, std::int32_t) {
    std::int32_t a = residual;
    if (filter2)
        a = filter2->reconstruct(a);
    if (filter1)
        a = filter1->reconstruct(a);

    std::int32_t* h = stageHistory.slot();
    const std::int32_t h1 = h[-1];
    const std::int32_t d1 = Sub32(h[-1], h[-2]);
    const std::int32_t d2 = Sub32(h[-2], h[-3]);
    const std::int32_t d3 = Sub32(h[-3], h[-4]);
    const std::int32_t prediction = Add32(Add32(Mul32(coef[0], h1), Mul32(coef[1], d1)),
                                            Add32(Mul32(coef[2], d2), Mul32(coef[3], d3)));
    const std::int32_t stage = Add32(a, prediction >> 9);
    h[0] = stage;

    if (a > 0) {
        coef[0] = Add32(coef[0], step(h1));
        coef[1] = Add32(coef[1], step(d1));
        coef[2] = Add32(coef[2], step(d2));
        coef[3] = Add32(coef[3], step(d3));
    } else if (a < 0) {
        coef[0] = Sub32(coef[0], step(h1));
        coef[1] = Sub32(coef[1], step(d1));
        coef[2] = Sub32(coef[2], step(d2));
        coef[3] = Sub32(coef[3], step(d3));
    }

    lastOutput = Add32(stage, Decay31(lastOutput));
    stageHistory.advance();
    return lastOutput;
}

}  // namespace ape
