// The prediction reversal of legacy files: one predictor per channel rebuilds a whole frame's
// samples from its decoded values, in place. Which chain of stages a file needs depends on its
// compression level and version; the chains themselves are in the variant files.
#pragma once

#include <cstdint>

namespace ape {

// The offsets that a level-4000 encoder below version 3800 chose per channel and frame,
// stored in front of the channel's values: count + 1 pairs (count at most 15).
struct LegacyOffsets {
    static constexpr std::int32_t kMaxPairs = 16;
    std::int32_t count = 0;
    std::int32_t offsetsB[kMaxPairs] = {};
    std::int32_t offsetsA[kMaxPairs] = {};
};

class LegacyPredictor {
public:
    LegacyPredictor() = default;
    LegacyPredictor(const LegacyPredictor&) = delete;
    LegacyPredictor& operator=(const LegacyPredictor&) = delete;
    virtual ~LegacyPredictor();

    // Levels 1000 to 3000: rebuilds `count` samples from the decoded values, in place.
    // Level 4000 does nothing here.
    virtual void reconstruct(std::int32_t* values, std::int32_t count);
    // Level 4000: the same, with the frame's offsets below version 3800 (null from 3800 on).
    // Other levels do nothing here.
    virtual void reconstructLevel4000(std::int32_t* values, std::int32_t count,
                                      const LegacyOffsets* offsets);
    // False when the predictor could not get its working memory.
    virtual bool valid() const;
};

// The predictor for a compression level (1000, 2000, 3000 or 4000) and version; null for any
// other level or when memory runs out. Nothing carries over between calls.
LegacyPredictor* createLegacyPredictor(std::int32_t level, std::int32_t version);

}  // namespace ape
