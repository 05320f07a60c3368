// Offset stages of level 4000 below 3800, undone. Below 3320 each pair is a subtracting and an
// adding eighth of an earlier output; from 3320 to 3599 the same with adaptive gains; from
// 3600 one stage with two adaptive terms. Offsets stay below the stages' start indices.
#include "writer/lib/legacy_offset_stages.h"

#include <stdexcept>

#include "writer/lib/wrap_math.h"

namespace fixture {
namespace {

GainStage ShiftStage(int offset, bool subtracts) {
    GainStage s{GainBase::Offset, 3, 1, GainRule::Fixed, 0, 64};
    s.subtracts = subtracts;
    s.offset = offset;
    return s;
}

GainStage AdaptiveStage(int offset, bool subtracts) {
    // The subtracting stage's gain moves against the agreement of the signs.
    GainStage s{GainBase::Offset, 12, 512, GainRule::Agree, subtracts ? -8 : 8, 32};
    s.subtracts = subtracts;
    s.offset = offset;
    return s;
}

LegacySamples UndoOffsetStage(const GainStage& stage, const LegacySamples& out) {
    if (stage.offset == 0)
        return out;  // an offset of 0 makes the stage a copy
    return UndoGainStage(stage, out);
}

LegacySamples UndoTwoOffsetStage(int offsetA, int offsetB, const LegacySamples& out) {
    if (offsetA == 0 || offsetB == 0)
        return out;
    const std::size_t start = 64;
    LegacySamples in(out);
    std::int32_t gainA = 64, gainB = 64;
    const auto dA = static_cast<std::size_t>(offsetA);
    const auto dB = static_cast<std::size_t>(offsetB);
    for (std::size_t i = start; i < out.size(); ++i) {
        const std::int32_t a = out[i - dA];
        const std::int32_t b = out[i - dB];
        const std::int32_t r =
            Add32(Sub32(out[i], Sar32(Mul32(a, gainA), 9)), Sar32(Mul32(b, gainB), 9));
        in[i] = r;
        gainA = Add32(gainA, GainChange(GainRule::Agree, 1, r, a));
        gainB = Add32(gainB, GainChange(GainRule::Agree, -1, r, b));
    }
    return in;
}

std::uint32_t Mix(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352DU;
    x ^= x >> 15;
    x *= 0x846CA68BU;
    x ^= x >> 16;
    return x;
}

}  // namespace

OffsetFieldWidths Level4000FieldWidths(int version) {
    if (version < 3320)
        return {4, 6};
    if (version < 3600)
        return {3, 5};
    if (version < 3800)
        return {3, 6};
    throw std::invalid_argument("level 4000 has no offsets from 3800 on");
}

Level4000Offsets ChooseLevel4000Offsets(int version, std::uint32_t seed) {
    const OffsetFieldWidths widths = Level4000FieldWidths(version);
    const int maxCount = (1 << widths.countBits) - 1;
    const std::uint32_t maxOffset = (1U << widths.offsetBits) - 1;
    std::uint32_t h = Mix(seed + 0x9E3779B9U);
    Level4000Offsets o;
    // Mostly a few pairs; every fifth segment all that the count field allows.
    o.count = h % 5 == 0 ? maxCount : static_cast<int>((h >> 3) % 3);
    for (int j = 0; j <= o.count; ++j) {
        h = Mix(h + static_cast<std::uint32_t>(j));
        // About one field in six is 0, which makes its stage a copy.
        o.offsetsB.push_back(h % 6 == 0 ? 0 : static_cast<int>(1 + (h >> 4) % maxOffset));
        o.offsetsA.push_back(h % 7 == 1 ? 0 : static_cast<int>(1 + (h >> 12) % maxOffset));
    }
    return o;
}

LegacySamples UndoOffsetStages(int version, const Level4000Offsets& offsets,
                               const LegacySamples& out) {
    if (offsets.count < 0 ||
        offsets.offsetsA.size() != static_cast<std::size_t>(offsets.count) + 1 ||
        offsets.offsetsB.size() != offsets.offsetsA.size())
        throw std::invalid_argument("level 4000: offsets do not match their count");
    LegacySamples v = out;
    // The reader's last stage is pair 0's last one: undo from there back to pair c's first.
    for (int j = 0; j <= offsets.count; ++j) {
        const int a = offsets.offsetsA[static_cast<std::size_t>(j)];
        const int b = offsets.offsetsB[static_cast<std::size_t>(j)];
        if (version < 3320) {
            v = UndoOffsetStage(ShiftStage(b, false), v);
            v = UndoOffsetStage(ShiftStage(a, true), v);
        } else if (version < 3600) {
            v = UndoOffsetStage(AdaptiveStage(b, false), v);
            v = UndoOffsetStage(AdaptiveStage(a, true), v);
        } else {
            v = UndoTwoOffsetStage(b, a, v);
        }
    }
    return v;
}

}  // namespace fixture
