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
    // the difference to the newest.
    std::int32_t* ha = historyA.slot();
    ha[0] = lastStage;
    ha[-1] = WrapSub(ha[0], ha[-1]);
    std::int32_t* hb = historyB.slot();
    hb[0] = WrapSub(cross, Decay31(lastCross));
    lastCross = cross;
    hb[-1] = WrapSub(hb[0], hb[-1]);

    const std::int32_t predictionA =
        WrapAdd(WrapAdd(WrapMul(coefA[0], ha[0]), WrapMul(coefA[1], ha[-1])),
                WrapAdd(WrapMul(coefA[2], ha[-2]), WrapMul(coefA[3], ha[-3])));
    const std::int32_t predictionB =
        WrapAdd(WrapAdd(WrapAdd(WrapMul(coefB[0], hb[0]), WrapMul(coefB[1], hb[-1])),
                        WrapAdd(WrapMul(coefB[2], hb[-2]), WrapMul(coefB[3], hb[-3]))),
                WrapMul(coefB[4], hb[-4]));
    const std::int32_t stage = WrapAdd(a, WrapAdd(predictionA, predictionB >> 1) >> 10);

    // The older sign slots were written by earlier steps beside the elements they describe.
    std::int32_t* sa = signsA.slot();
    sa[0] = negSign(ha[0]);
    sa[-1] = negSign(ha[-1]);
    std::int32_t* sb = signsB.slot();
    sb[0] = negSign(hb[0]);
    sb[-1] = negSign(hb[-1]);

    if (a > 0) {
        for (int i = 0; i < 4; ++i) coefA[i] = WrapSub(coefA[i], sa[-i]);
        for (int i = 0; i < 5; ++i) coefB[i] = WrapSub(coefB[i], sb[-i]);
    } else if (a < 0) {
        for (int i = 0; i < 4; ++i) coefA[i] = WrapAdd(coefA[i], sa[-i]);
        for (int i = 0; i < 5; ++i) coefB[i] = WrapAdd(coefB[i], sb[-i]);
    }

    lastOutput = WrapAdd(stage, Decay31(lastOutput));
    lastStage = stage;
    historyA.advance();
    historyB.advance();
    signsA.advance();
    signsB.advance();
    return lastOutput;
}

}  // namespace ape
