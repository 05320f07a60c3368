// The fifteen legacy predictor variants, one per compression level and version band. The
// chains of levels 1000 to 3000 are functions of their own too, since the level-4000 variants
// end with one of them; createLegacyPredictor chooses among the classes.
#pragma once

#include <cstdint>

#include "codec/decode/history_window.h"
#include "codec/legacy/legacy_predictor.h"

namespace ape {

namespace legacy {
// The chains of levels 1000 to 3000, in place over a frame array.
void RunLevel1000From0(std::int32_t* x, std::int32_t count);
void RunLevel1000From3320(std::int32_t* x, std::int32_t count);
void RunLevel2000From0(std::int32_t* x, std::int32_t count);
void RunLevel2000From3320(std::int32_t* x, std::int32_t count);
void RunLevel2000From3800(std::int32_t* x, std::int32_t count);
void RunLevel3000From0(std::int32_t* x, std::int32_t count);
void RunLevel3000From3320(std::int32_t* x, std::int32_t count);
void RunLevel3000From3600(std::int32_t* x, std::int32_t count);
void RunLevel3000From3700(std::int32_t* x, std::int32_t count);
void RunLevel3000From3800(std::int32_t* x, std::int32_t count);
}  // namespace legacy

template <void (*Run)(std::int32_t*, std::int32_t)>
class LegacyChain : public LegacyPredictor {
public:
    void reconstruct(std::int32_t* values, std::int32_t count) override { Run(values, count); }
};

class Level1000From0 final : public LegacyChain<legacy::RunLevel1000From0> {};
class Level1000From3320 final : public LegacyChain<legacy::RunLevel1000From3320> {};
class Level2000From0 final : public LegacyChain<legacy::RunLevel2000From0> {};
class Level2000From3320 final : public LegacyChain<legacy::RunLevel2000From3320> {};
class Level2000From3800 final : public LegacyChain<legacy::RunLevel2000From3800> {};
class Level3000From0 final : public LegacyChain<legacy::RunLevel3000From0> {};
class Level3000From3320 final : public LegacyChain<legacy::RunLevel3000From3320> {};
class Level3000From3600 final : public LegacyChain<legacy::RunLevel3000From3600> {};
class Level3000From3700 final : public LegacyChain<legacy::RunLevel3000From3700> {};
class Level3000From3800 final : public LegacyChain<legacy::RunLevel3000From3800> {};

// Level 4000 below 3800: stages steered by the frame's offsets, pair by pair from the last,
// then a level-3000 chain.
class Level4000From0 final : public LegacyPredictor {
public:
    void reconstructLevel4000(std::int32_t* values, std::int32_t count,
                              const LegacyOffsets* offsets) override;
};
class Level4000From3320 final : public LegacyPredictor {
public:
    void reconstructLevel4000(std::int32_t* values, std::int32_t count,
                              const LegacyOffsets* offsets) override;
};
class Level4000From3600 final : public LegacyPredictor {
public:
    void reconstructLevel4000(std::int32_t* values, std::int32_t count,
                              const LegacyOffsets* offsets) override;
};
class Level4000From3700 final : public LegacyPredictor {
public:
    void reconstructLevel4000(std::int32_t* values, std::int32_t count,
                              const LegacyOffsets* offsets) override;
};

// Level 4000 from 3800: an eight-tap stage (from 3830), a long adaptive filter with 16-bit
// weights (128 taps, 256 from 3830), then the stages of level 3000. Its working memory is
// made once, so that a frame allocates nothing.
class Level4000From3800 final : public LegacyPredictor {
public:
    explicit Level4000From3800(std::int32_t version);
    void reconstructLevel4000(std::int32_t* values, std::int32_t count,
                              const LegacyOffsets* offsets) override;
    bool valid() const override;

    std::int32_t taps() const { return tapCount; }

private:
    static constexpr std::int32_t kMaxTaps = 256;
    static constexpr std::int32_t kWindow = 1024;

    void longFilter(std::int32_t* x, std::int32_t count);
    void remember(std::int32_t value);

    std::int32_t tapCount;
    std::int32_t filterShift;
    std::int32_t pairShift;
    bool eightTaps;
    // The filter's inputs: the low 16 bits of past outputs, and the weight step each brings
    // (+1 for a value of 0 or more, -1 below).
    HistoryWindow<std::int16_t> history;
    HistoryWindow<std::int16_t> steps;
    std::int16_t weights[kMaxTaps] = {};
};

}  // namespace ape
