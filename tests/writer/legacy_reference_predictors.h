// Reference reversal of the legacy predictors for the writer's own tests: each variant of the
// documented chains run plainly in the decoding direction over one channel's frame array.
// Reading the values and writing the samples are left to the legacy reference reading.
#pragma once

#include <cstdint>
#include <vector>

namespace reference {

struct Offsets {
    int count = 0;
    std::vector<std::int32_t> b;  // first field of each pair
    std::vector<std::int32_t> a;  // second field of each pair
};

// The samples for `values`; `offsets` only for level 4000 below 3800. Throws for a level
// that has no predictor.
std::vector<std::int32_t> LegacyReconstruct(int level, int version,
                                            const std::vector<std::int32_t>& values,
                                            const Offsets& offsets);

}  // namespace reference
