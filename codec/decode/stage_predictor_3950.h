// The stage predictor of files from version 3950 on: the level's NN filters, a fourth-order
// stage on the channel's own history plus a fifth-order stage on the other channel's values,
// both with sign-sign adapted taps, then the integrator. The stage comes in two arithmetics:
// the format's 32-bit one, and a 64-bit one that some encoders use for audio of more than
// 16 bits, whose sums do not wrap.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/codec_types.h"
#include "codec/decode/hot_inline.h"
#include "codec/decode/neural_filter.h"
#include "codec/decode/stage_predictor.h"
#include "codec/decode/wrap_arith.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

    // The stage and the integrator: what they keep of the past, and their step per value.
    // Plain, so that a block loop can keep a copy in registers, as a local, while it runs.
    struct Stage {
        inline std::int32_t predict(std::int32_t filtered, std::int32_t cross);

        // Four 32-bit lanes that wrap as the format's arithmetic does (a vector of the compiler's:
        // vector instructions where the target has them, plain ones elsewhere), loaded and stored
        // unaligned so that no spill to a less aligned stack can fault.
        using Lanes = std::uint32_t __attribute__((vector_size(16), aligned(4)));
        using SignedLanes = std::int32_t __attribute__((vector_size(16), aligned(4)));
        // sgn of each lane: -1, 0 or +1. (The vectors go by reference: passing them by value
        // would depend on the vector registers of the target's calling convention.)
        static APE_HOT_INLINE void signs(const Lanes& v, Lanes& out) {
            const SignedLanes s = reinterpret_cast<const SignedLanes&>(v);
            out = reinterpret_cast<Lanes>(s < 0) - reinterpret_cast<Lanes>(s > 0);
        }
        static APE_HOT_INLINE std::uint32_t sum(const Lanes& v) {
            return (v[0] + v[1]) + (v[2] + v[3]);
        }
        // The elements of the next step: {newest, newest − e[0], e[1], e[2]}. With SSE2 the
        // lanes move up in one shift, and the second one's sign flips with a mask, rather than
        // going out to scalars and back.
        static APE_HOT_INLINE void shiftIn(const Lanes& e, std::uint32_t newest, Lanes& out) {
#if defined(__SSE2__)
            const __m128i moved = _mm_slli_si128(reinterpret_cast<__m128i>(e), 4);
            const __m128i flip = _mm_set_epi32(0, 0, -1, 0);
            const __m128i value = _mm_cvtsi32_si128(static_cast<int>(newest));
            const __m128i twice = _mm_unpacklo_epi32(value, value);
            out = reinterpret_cast<Lanes>(
                _mm_add_epi32(twice, _mm_sub_epi32(_mm_xor_si128(moved, flip), flip)));
#else
            out = Lanes{newest, newest - e[0], e[1], e[2]};
#endif
        }
        // The two four-lane dot products of a step, each wrapped to 32 bits: *first = Σ a·x,
        // *second = Σ b·y. SSE2 has no 32-bit lane product; its widening product of the even
        // lanes, and of the odd lanes shifted down, gives every product in the low half of a
        // 64-bit lane, and those halves add up as they are: a few instructions in all, where
        // forming the four products in place and summing them across takes three times as many.
        static APE_HOT_INLINE void dots(const Lanes& a, const Lanes& x, const Lanes& b,
                                        const Lanes& y, std::uint32_t* first,
                                        std::uint32_t* second) {
#if defined(__SSE2__)
            const auto va = reinterpret_cast<__m128i>(a);
            const auto vx = reinterpret_cast<__m128i>(x);
            const auto vb = reinterpret_cast<__m128i>(b);
            const auto vy = reinterpret_cast<__m128i>(y);
            const __m128i pa =
                _mm_add_epi32(_mm_mul_epu32(va, vx),
                              _mm_mul_epu32(_mm_srli_epi64(va, 32), _mm_srli_epi64(vx, 32)));
            const __m128i pb =
                _mm_add_epi32(_mm_mul_epu32(vb, vy),
                              _mm_mul_epu32(_mm_srli_epi64(vb, 32), _mm_srli_epi64(vy, 32)));
            // {pa0, pa2, pb0, pb2}, then each pair summed: lane 0 holds the first, lane 2 the
            // second.
            const __m128i both = _mm_castps_si128(_mm_shuffle_ps(
                _mm_castsi128_ps(pa), _mm_castsi128_ps(pb), _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128i sums =
                _mm_add_epi32(both, _mm_shuffle_epi32(both, _MM_SHUFFLE(2, 3, 0, 1)));
            *first = static_cast<std::uint32_t>(_mm_cvtsi128_si32(sums));
            *second = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
#else
            *first = sum(a * x);
            *second = sum(b * y);
#endif
        }

        // The taps of the own history (a0..a3) and of the cross history (b0..b3, and b4 alone).
        Lanes coefA = {360, 317, static_cast<std::uint32_t>(-109), 98};
        Lanes coefB = {0, 0, 0, 0};
        std::uint32_t coefB4 = 0;
        // The elements the previous step read: the newest is a value, the older ones first
        // differences. Each step shifts them on by one and makes the two newest anew; only these
        // few are ever read, so they are kept as a short shift register rather than a window.
        Lanes elementsA = {0, 0, 0, 0};
        Lanes elementsB = {0, 0, 0, 0};
        std::int32_t lastOutput = 0;
        std::int32_t lastCross = 0;
        std::int32_t lastStage = 0;
    };

    // The same stage with its history, taps and sums in 64 bits: loud audio of more than 16
    // bits at the higher levels makes the 32-bit sums overflow, and an encoder that did not
    // wrap them made frames that only this arithmetic decodes. The prediction is added to the
    // residual, and the integrator runs, in 32 bits as in the narrow stage (their values are
    // the samples'). The 64-bit values wrap rather than overflow, for damaged frames.
    struct WideStage {
        inline std::int32_t predict(std::int32_t filtered, std::int32_t cross);

        static APE_HOT_INLINE std::uint64_t sign(std::uint64_t v) {
            const auto s = static_cast<std::int64_t>(v);
            return static_cast<std::uint64_t>(static_cast<std::int64_t>(s > 0) -
                                              static_cast<std::int64_t>(s < 0));
        }

        std::uint64_t coefA[4] = {360, 317, static_cast<std::uint64_t>(-109), 98};
        std::uint64_t coefB[5] = {0, 0, 0, 0, 0};
        // As in Stage: the elements of the previous step, the newest a value, the older ones
        // first differences; all five of the cross history.
        std::uint64_t elementsA[4] = {0, 0, 0, 0};
        std::uint64_t elementsB[5] = {0, 0, 0, 0, 0};
        std::int32_t lastOutput = 0;
        std::int32_t lastCross = 0;
        std::int32_t lastStage = 0;
        // Since the restart, a step where the 32-bit stage would have parted from this one: a
        // prediction whose 32-bit sums give another value, or an element whose sign its low 32
        // bits do not keep (until then the 32-bit stage holds the low bits of these values).
        bool overflowed = false;
    };

    // The two halves of reconstruct, for callers that run the filters over many values at
    // once: the NN filters alone (in place), then the stage and the integrator per value.
    void filterRun(std::int32_t* values, std::int32_t count);
    std::int32_t predict(std::int32_t filtered, std::int32_t cross) {
        return stage.predict(filtered, cross);
    }
    Stage& stageState() {
        return stage;
    }
    WideStage& wideStageState() {
        return wideStage;
    }
    // The stage of one arithmetic, for code written once for both.
    template <bool Wide>
    auto& stageOf() {
        if constexpr (Wide)
            return wideStage;
        else
            return stage;
    }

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
    Stage stage;
    WideStage wideStage;
    bool built = true;  // every allocation succeeded
    std::unique_ptr<NeuralFilter> filter1;
    std::unique_ptr<NeuralFilter> filter2;
    std::unique_ptr<NeuralFilter> filter3;
};

APE_HOT_INLINE std::int32_t StagePredictor3950::Stage::predict(std::int32_t a, std::int32_t cross) {
    // The previous newest becomes a difference to the new newest; the rest shift by one.
    const auto a0 = static_cast<std::uint32_t>(lastStage);
    Lanes ea;
    shiftIn(elementsA, a0, ea);
    const auto b0 = static_cast<std::uint32_t>(Sub32(cross, Decay31(lastCross)));
    const std::uint32_t b4 = elementsB[3];
    Lanes eb;
    shiftIn(elementsB, b0, eb);

    std::uint32_t dotA;
    std::uint32_t dotB;
    dots(coefA, ea, coefB, eb, &dotA, &dotB);
    const auto predictionA = static_cast<std::int32_t>(dotA);
    const auto predictionB = static_cast<std::int32_t>(dotB + coefB4 * b4);
    const std::int32_t stage = Add32(a, Add32(predictionA, predictionB >> 1) >> 10);

    // Each tap moves by the sign of its element: with it for a positive residual, against
    // it for a negative one, not for 0 (and a zero element leaves its tap alone). Without a
    // branch: the residual's sign is as good as random, and a mispredicted branch costs more
    // than the few instructions that apply the sign to every lane.
    {
        Lanes sa;
        Lanes sb;
        signs(ea, sa);
        signs(eb, sb);
        const std::uint32_t s4 =
            static_cast<std::uint32_t>((static_cast<std::int32_t>(b4) > 0 ? 1 : 0) -
                                       (static_cast<std::int32_t>(b4) < 0 ? 1 : 0));
        // flip: all ones for a negative residual; keep: all ones unless it is 0.
        const auto flip = static_cast<std::uint32_t>(a >> 31);
        const std::uint32_t keep = a != 0 ? ~0U : 0U;
        coefA += ((sa ^ flip) - flip) & keep;
        coefB += ((sb ^ flip) - flip) & keep;
        coefB4 += ((s4 ^ flip) - flip) & keep;
    }

    elementsA = ea;
    elementsB = eb;
    lastCross = cross;
    lastOutput = Add32(stage, Decay31(lastOutput));
    lastStage = stage;
    return lastOutput;
}

APE_HOT_INLINE std::int32_t StagePredictor3950::WideStage::predict(std::int32_t a,
                                                                   std::int32_t cross) {
    const auto a0 = static_cast<std::uint64_t>(static_cast<std::int64_t>(lastStage));
    const std::uint64_t ea[4] = {a0, a0 - elementsA[0], elementsA[1], elementsA[2]};
    const auto b0 = static_cast<std::uint64_t>(static_cast<std::int64_t>(cross) -
                                               static_cast<std::int64_t>(Decay31(lastCross)));
    const std::uint64_t eb[5] = {b0, b0 - elementsB[0], elementsB[1], elementsB[2], elementsB[3]};

    std::uint64_t predictionA = 0;
    for (int i = 0; i < 4; ++i) predictionA += coefA[i] * ea[i];
    std::uint64_t predictionB = 0;
    for (int i = 0; i < 5; ++i) predictionB += coefB[i] * eb[i];
    const std::uint64_t halfB =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(predictionB) >> 1);
    const std::int64_t prediction = static_cast<std::int64_t>(predictionA + halfB) >> 10;
    const std::int32_t stage = Add32(a, Low32(prediction));

    // The new elements are ea[1], eb[0] and eb[1]; the others moved on from the last step.
    const std::int32_t narrow = Add32(Low32(static_cast<std::int64_t>(predictionA)),
                                      Low32(static_cast<std::int64_t>(predictionB)) >> 1) >>
                                10;
    const auto keepsSign = [](std::uint64_t e) {
        const auto value = static_cast<std::int64_t>(e);
        const std::int32_t low = Low32(value);
        return (value > 0) == (low > 0) && (value < 0) == (low < 0);
    };
    overflowed = overflowed || narrow != Low32(prediction) || !keepsSign(ea[1]) ||
                 !keepsSign(eb[0]) || !keepsSign(eb[1]);

    if (a != 0) {
        const bool up = a > 0;
        for (int i = 0; i < 4; ++i) coefA[i] += up ? sign(ea[i]) : 0 - sign(ea[i]);
        for (int i = 0; i < 5; ++i) coefB[i] += up ? sign(eb[i]) : 0 - sign(eb[i]);
    }

    for (int i = 0; i < 4; ++i) elementsA[i] = ea[i];
    for (int i = 0; i < 5; ++i) elementsB[i] = eb[i];
    lastCross = cross;
    lastOutput = Add32(stage, Decay31(lastOutput));
    lastStage = stage;
    return lastOutput;
}

}  // namespace ape
