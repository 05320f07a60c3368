// Legacy value codes of the fixture writer: one channel segment of signed values as the
// unary-prefixed codes that the legacy bit reader takes back, by the window scheme (below
// 3860) or the running-sum scheme (3860 to 3890, with its escape above 3880). The values come
// from the predictor encoders; the frame encoder places the segments.
#pragma once

#include <cstddef>
#include <cstdint>

#include "writer/lib/legacy_bit_writer.h"

namespace fixture {

struct LegacyCodeStats {
    std::uint64_t escapes = 0;       // running-sum codes whose prefix raised the bit count
    std::uint64_t longPrefixes = 0;  // codes with a prefix of 16 bits or more without escape
    std::uint32_t widestLowBits = 0;
};

// True for the versions whose values the legacy bit reader decodes (below 3891).
bool LegacyCodesExist(int version);

// Appends the codes of `count` values. Throws std::runtime_error for values that the scheme
// cannot carry (codes of 2^31 and more, a bit count leaving its defined range, a code longer
// than the reader's refill margin).
void EncodeLegacyValues(LegacyBitWriter& out, const std::int32_t* values, std::size_t count,
                        int version, LegacyCodeStats* stats = nullptr);

}  // namespace fixture
