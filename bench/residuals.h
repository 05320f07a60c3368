// The input the stage and filter benchmarks feed: residual-like values, normally distributed
// around zero, the same on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace bench {

inline std::vector<std::int32_t> Residuals(std::size_t count) {
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0.0, 300.0);
    std::vector<std::int32_t> values(count);
    for (auto& v : values) v = static_cast<std::int32_t>(noise(random));
    return values;
}

}  // namespace bench
