// The stage predictor of files from version 3950 on: the level's NN filters, a fourth-order
// stage on the channel's own history plus a fifth-order stage on the other channel's values,
// both with sign-sign adapted taps, then the integrator.
#pragma once

#include <cstdint>

#include "codec/codec_types.h"
#include "codec/decode/history_window.h"
#include "codec/decode/neural_filter.h"
#include "codec/decode/stage_predictor.h"
#include "codec/decode/wrap_arith.h"

namespace ape {

class StagePredictor3950 final : public StagePredictor {
public:
    // Builds the filters of the level (none for a level that IsSupportedLevel refuses).
    // Nothing is meaningful before the first restart().
    StagePredictor3950(std::int32_t compressionLevel, std::int32_t version);
    ~StagePredictor3950() override;

    // Every buffer and filter could be allocated.
    bool valid() const;
    // `cross` is the other channel's value for this block (0 for a single channel).
    inline std::int32_t reconstruct(std::int32_t residual, std::int32_t cross) override;
    std::int32_t restart() override;

private:
    // -sgn(v): the sign histories hold it so that the tap update is a plain add or subtract.
    static std::int32_t negSign(std::int32_t v) { return (v < 0 ? 1 : 0) - (v > 0 ? 1 : 0); }

    std::int32_t coefA[4] = {360, 317, -109, 98};
    std::int32_t coefB[5] = {0, 0, 0, 0, 0};
    // Newest element a value, the older ones first differences.
    HistoryWindow<std::int32_t> historyA{PredictorHistory, PredictorWindow};
    HistoryWindow<std::int32_t> historyB{PredictorHistory, PredictorWindow};
    HistoryWindow<std::int32_t> signsA{PredictorHistory, PredictorWindow};
    HistoryWindow<std::int32_t> signsB{PredictorHistory, PredictorWindow};
    std::int32_t lastOutput = 0;
    std::int32_t lastCross = 0;
    std::int32_t lastStage = 0;
    bool built = true;  // every allocation succeeded
    OwnedPtr<NeuralFilter> filter1;
    OwnedPtr<NeuralFilter> filter2;
    OwnedPtr<NeuralFilter> filter3;
};

inline std::int32_t StagePredictor3950::reconstruct(std::int32_t residual, std::int32_t cross) {
    std::int32_t a = residual;
    if (filter3)
        a = filter3->reconstruct(a);
    if (filter2)
        a = filter2->reconstruct(a);
    if (filter1)
        a = filter1->reconstruct(a);

    // The slot before the newest still holds the value the previous step wrote; it becomes
    // the difference to the newest. Everything is read into locals first: the histories and
    // the taps share a type, so stores through the history pointers would force reloads.
    std::int32_t* ha = historyA.slot();
    std::int32_t* hb = historyB.slot();
    std::int32_t* sa = signsA.slot();
    std::int32_t* sb = signsB.slot();
    const std::int32_t a0 = lastStage;
    const std::int32_t a1 = Sub32(a0, ha[-1]);
    const std::int32_t a2 = ha[-2];
    const std::int32_t a3 = ha[-3];
    const std::int32_t b0 = Sub32(cross, Decay31(lastCross));
    const std::int32_t b1 = Sub32(b0, hb[-1]);
    const std::int32_t b2 = hb[-2];
    const std::int32_t b3 = hb[-3];
    const std::int32_t b4 = hb[-4];

    const std::int32_t predictionA = Add32(Add32(Mul32(coefA[0], a0), Mul32(coefA[1], a1)),
                                             Add32(Mul32(coefA[2], a2), Mul32(coefA[3], a3)));
    const std::int32_t predictionB =
        Add32(Add32(Add32(Mul32(coefB[0], b0), Mul32(coefB[1], b1)),
                        Add32(Mul32(coefB[2], b2), Mul32(coefB[3], b3))),
                Mul32(coefB[4], b4));
    const std::int32_t stage = Add32(a, Add32(predictionA, predictionB >> 1) >> 10);

    // The older sign slots were written by earlier steps beside the elements they describe.
    const std::int32_t signA[4] = {negSign(a0), negSign(a1), sa[-2], sa[-3]};
    const std::int32_t signB[5] = {negSign(b0), negSign(b1), sb[-2], sb[-3], sb[-4]};
    if (a > 0) {
        for (int i = 0; i < 4; ++i) coefA[i] = Sub32(coefA[i], signA[i]);
        for (int i = 0; i < 5; ++i) coefB[i] = Sub32(coefB[i], signB[i]);
    } else if (a < 0) {
        for (int i = 0; i < 4; ++i) coefA[i] = Add32(coefA[i], signA[i]);
        for (int i = 0; i < 5; ++i) coefB[i] = Add32(coefB[i], signB[i]);
    }

    ha[0] = a0;
    ha[-1] = a1;
    hb[0] = b0;
    hb[-1] = b1;
    sa[0] = signA[0];
    sa[-1] = signA[1];
    sb[0] = signB[0];
    sb[-1] = signB[1];
    lastCross = cross;
    lastOutput = Add32(stage, Decay31(lastOutput));
    lastStage = stage;
    historyA.advance();
    historyB.advance();
    signsA.advance();
    signsB.advance();
    return lastOutput;
}

}  // namespace ape
