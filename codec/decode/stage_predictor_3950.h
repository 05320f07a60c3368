// The stage predictor of files from version 3950 on: the level's NN filters, a fourth-order
// stage on the channel's own history plus a fifth-order stage on the other channel's values,
// both with sign-sign adapted taps, then the integrator.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/codec_types.h"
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

    // Every filter could be allocated.
    bool valid() const;
    // `cross` is the other channel's value for this block (0 for a single channel).
    std::int32_t reconstruct(std::int32_t residual, std::int32_t cross) override {
        return predict(filter(residual), cross);
    }
    std::int32_t restart() override;

    // The two halves of reconstruct, for callers that run the filters over many values at
    // once: the NN filters alone (in place), then the stage and the integrator per value.
    void filterRun(std::int32_t* values, std::int32_t count);
    inline std::int32_t predict(std::int32_t filtered, std::int32_t cross);

private:
    std::int32_t filter(std::int32_t residual) {
        if (filter3)
            residual = filter3->reconstruct(residual);
        if (filter2)
            residual = filter2->reconstruct(residual);
        if (filter1)
            residual = filter1->reconstruct(residual);
        return residual;
    }
    // sgn(v): -1, 0 or +1.
    static std::int32_t sign(std::int32_t v) { return (v > 0 ? 1 : 0) - (v < 0 ? 1 : 0); }

    std::int32_t coefA[4] = {360, 317, -109, 98};
    std::int32_t coefB[5] = {0, 0, 0, 0, 0};
    // The elements that the next step reads of the own and cross histories: the newest is a
    // value, the older ones first differences. Only this many are ever read, so they are
    // kept as a short shift register rather than a window: histA[0] is the value the
    // previous step wrote as newest, histA[k] the k-th element before it.
    std::int32_t histA[3] = {0, 0, 0};
    std::int32_t histB[4] = {0, 0, 0, 0};
    // The signs of the difference elements, shifted along with them: each is found once,
    // when its element is written. signA[k] is the sign of histA[k + 1], and so on.
    std::int32_t signA[2] = {0, 0};
    std::int32_t signB[3] = {0, 0, 0};
    std::int32_t lastOutput = 0;
    std::int32_t lastCross = 0;
    std::int32_t lastStage = 0;
    bool built = true;  // every allocation succeeded
    std::unique_ptr<NeuralFilter> filter1;
    std::unique_ptr<NeuralFilter> filter2;
    std::unique_ptr<NeuralFilter> filter3;
};

inline std::int32_t StagePredictor3950::predict(std::int32_t a, std::int32_t cross) {
    // The previous newest becomes a difference to the new newest; the rest shift by one.
    const std::int32_t a0 = lastStage;
    const std::int32_t a1 = Sub32(a0, histA[0]);
    const std::int32_t a2 = histA[1];
    const std::int32_t a3 = histA[2];
    const std::int32_t b0 = Sub32(cross, Decay31(lastCross));
    const std::int32_t b1 = Sub32(b0, histB[0]);
    const std::int32_t b2 = histB[1];
    const std::int32_t b3 = histB[2];
    const std::int32_t b4 = histB[3];

    const std::int32_t predictionA = Add32(Add32(Mul32(coefA[0], a0), Mul32(coefA[1], a1)),
                                           Add32(Mul32(coefA[2], a2), Mul32(coefA[3], a3)));
    const std::int32_t predictionB = Add32(Add32(Add32(Mul32(coefB[0], b0), Mul32(coefB[1], b1)),
                                                 Add32(Mul32(coefB[2], b2), Mul32(coefB[3], b3))),
                                           Mul32(coefB[4], b4));
    const std::int32_t stage = Add32(a, Add32(predictionA, predictionB >> 1) >> 10);

    // Each tap moves by the sign of its element: with it for a positive residual, against
    // it for a negative one, not for 0 (and a zero element leaves its tap alone). The signs
    // of the older elements were found when those were written.
    const std::int32_t sa[4] = {sign(a0), sign(a1), signA[0], signA[1]};
    const std::int32_t sb[5] = {sign(b0), sign(b1), signB[0], signB[1], signB[2]};
    if (a != 0) {
        // s, negated when the residual is negative: (s ^ m) - m with m all ones.
        const std::int32_t m = a < 0 ? -1 : 0;
        for (int i = 0; i < 4; ++i) coefA[i] = Add32(coefA[i], Sub32(sa[i] ^ m, m));
        for (int i = 0; i < 5; ++i) coefB[i] = Add32(coefB[i], Sub32(sb[i] ^ m, m));
    }

    histA[2] = a2;
    histA[1] = a1;
    histA[0] = a0;
    histB[3] = b3;
    histB[2] = b2;
    histB[1] = b1;
    histB[0] = b0;
    signA[1] = sa[2];
    signA[0] = sa[1];
    signB[2] = sb[3];
    signB[1] = sb[2];
    signB[0] = sb[1];
    lastCross = cross;
    lastOutput = Add32(stage, Decay31(lastOutput));
    lastStage = stage;
    return lastOutput;
}

}  // namespace ape
