// The predictor base and the choice of variant by compression level and version band.
#include "codec/legacy/legacy_predictor.h"

#include <new>

#include "codec/legacy/legacy_predictors.h"

namespace ape {

// Turns a compression level and file version into a predictor object that the caller must delete.
// The version is reduced to a band, level and band pick the class, and the object is handed out
// only if it reports itself valid. Levels 1000 to 3000 work through reconstruct and level 4000
// through reconstructLevel4000; the call that does not fit the level lands in an empty default
// here and leaves the values as they were.
LegacyPredictor::~LegacyPredictor() = default;

void LegacyPredictor::reconstruct(std::int32_t*, std::int32_t) {}

void LegacyPredictor::reconstructLevel4000(std::int32_t*, std::int32_t, const LegacyOffsets*) {}

bool LegacyPredictor::valid() const {
    return true;
}

namespace {

// The version bands at which the chains changed: below 3320, 3320, 3600, 3700, 3800 on.
int Band(std::int32_t version) {
    // Tested upward, so each line needs only its upper limit: 3650 fails the first two and gives
    // 2.
    if (version < 3320)
        return 0;
    if (version < 3600)
        return 1;
    if (version < 3700)
        return 2;
    if (version < 3800)
        return 3;
    return 4;
}

LegacyPredictor* Build(std::int32_t level, std::int32_t version) {
    const int band = Band(version);
    switch (level) {
        case 1000:
            if (band == 0)
                return new (std::nothrow) Level1000From0;
            return new (std::nothrow) Level1000From3320;
        case 2000:
            if (band == 0)
                return new (std::nothrow) Level2000From0;
            // Bands 1 to 3 share this chain, so version 3700 still gets it.
            if (band < 4)
                return new (std::nothrow) Level2000From3320;
            return new (std::nothrow) Level2000From3800;
        case 3000:
            switch (band) {
                case 0:
                    return new (std::nothrow) Level3000From0;
                case 1:
                    return new (std::nothrow) Level3000From3320;
                case 2:
                    return new (std::nothrow) Level3000From3600;
                case 3:
                    return new (std::nothrow) Level3000From3700;
                default:
                    return new (std::nothrow) Level3000From3800;
            }
        case 4000:
            switch (band) {
                case 0:
                    return new (std::nothrow) Level4000From0;
                case 1:
                    return new (std::nothrow) Level4000From3320;
                case 2:
                    return new (std::nothrow) Level4000From3600;
                case 3:
                    return new (std::nothrow) Level4000From3700;
                default:
                    // The band cannot tell 3800 from 3830, where the filter length changes, so
                    // this class takes the version itself.
                    return new (std::nothrow) Level4000From3800(version);
            }
        default:
            return nullptr;
    }
}

}  // namespace

LegacyPredictor* createLegacyPredictor(std::int32_t level, std::int32_t version) {
    LegacyPredictor* predictor = Build(level, version);
    // An object can exist without its working memory; deleting it here leaves callers only null to
    // test.
    if (predictor != nullptr && !predictor->valid()) {
        delete predictor;
        return nullptr;
    }
    return predictor;
}

}  // namespace ape
