// The stage predictor of files from version 3930 up to 3950: the level's NN filters, a
// fourth-order stage on the last output and its first differences with sign-adapted taps
// (a zero term counts as positive), then the integrator. No cross-channel input.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/codec_types.h"
#include "codec/decode/hot_inline.h"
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

    // Every filter could be allocated.
    bool valid() const;
    std::int32_t reconstruct(std::int32_t residual, std::int32_t) override {
        return predict(filter(residual), 0);
    }
    std::int32_t restart() override;

    // The two halves of reconstruct, for callers that run the filters over many values at
    // once: the NN filters alone (in place), then the stage and the integrator per value.
    void filterRun(std::int32_t* values, std::int32_t count);
    // The stage and the integrator: what they keep of the past, and their step per value.
    // Plain, so that a block loop can keep a copy in registers, as a local, while it runs.
    struct Stage {
        inline std::int32_t predict(std::int32_t filtered, std::int32_t);

        // +1 for a non-negative term, -1 for a negative one: the direction of a tap's move.
        static std::int32_t step(std::int32_t term) { return term < 0 ? -1 : 1; }

        // The four most recent stage outputs, newest first: all that the stage ever reads of
        // its history, kept as a short shift register rather than a window.
        std::int32_t recent[4] = {0, 0, 0, 0};
        std::int32_t coef[4] = {360, 317, -109, 98};
        std::int32_t lastOutput = 0;
    };
    std::int32_t predict(std::int32_t filtered, std::int32_t cross) {
        return stage.predict(filtered, cross);
    }
    Stage& stageState() { return stage; }
    // One arithmetic only: these files have no wide stage.
    template <bool Wide>
    Stage& stageOf() {
        static_assert(!Wide, "files before 3950 have no wide stage");
        return stage;
    }

private:
    std::int32_t filter(std::int32_t residual) {
        if (filter2)
            residual = filter2->reconstruct(residual);
        if (filter1)
            residual = filter1->reconstruct(residual);
        return residual;
    }
    Stage stage;
    bool built = true;  // every allocation succeeded
    std::unique_ptr<NeuralFilter> filter1;
    std::unique_ptr<NeuralFilter> filter2;
};

APE_HOT_INLINE std::int32_t StagePredictor3930::Stage::predict(std::int32_t a, std::int32_t) {
    const std::int32_t h1 = recent[0];
    const std::int32_t d1 = Sub32(recent[0], recent[1]);
    const std::int32_t d2 = Sub32(recent[1], recent[2]);
    const std::int32_t d3 = Sub32(recent[2], recent[3]);
    const std::int32_t prediction = Add32(Add32(Mul32(coef[0], h1), Mul32(coef[1], d1)),
                                          Add32(Mul32(coef[2], d2), Mul32(coef[3], d3)));
    const std::int32_t stage = Add32(a, prediction >> 9);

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

    recent[3] = recent[2];
    recent[2] = recent[1];
    recent[1] = recent[0];
    recent[0] = stage;
    lastOutput = Add32(stage, Decay31(lastOutput));
    return lastOutput;
}

}  // namespace ape
