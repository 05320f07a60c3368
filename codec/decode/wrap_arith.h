// Wrapping signal arithmetic for the decoding stages, beside the 32-bit helpers they share with
// the container: filter taps wrap in 16 bits, the integrator decays by 31/32, and the filter
// histories hold outputs saturated to 16 bits. Right shifts of signed values are arithmetic
// on every compiler we use.
#pragma once

#include <cstdint>

#include "codec/codec_arith.h"

namespace ape {

inline std::int16_t WrapAdd16(std::int16_t a, std::int16_t b) {
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(static_cast<std::uint16_t>(a) + static_cast<std::uint16_t>(b)));
}
inline std::int16_t WrapSub16(std::int16_t a, std::int16_t b) {
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(static_cast<std::uint16_t>(a) - static_cast<std::uint16_t>(b)));
}
// 31/32 of the previous output: the first-order integrator of the predictors.
inline std::int32_t Decay31(std::int32_t last) {
    return Mul32(31, last) >> 5;
}
// The value clamped to the 16-bit range.
inline std::int16_t Saturate16(std::int32_t v) {
    return static_cast<std::int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

}  // namespace ape
