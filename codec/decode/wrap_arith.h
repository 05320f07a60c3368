// Wrapping signal arithmetic for the decoding stages. The format's sums and products wrap in
// 32 bits (16 bits for filter taps), which signed C++ types may not do; these helpers do the
// work in unsigned types. Right shifts of signed values are arithmetic on every compiler we use.
#pragma once

#include <cstdint>

namespace ape {

inline std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline std::int32_t WrapMul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
inline std::int32_t WrapNeg(std::int32_t a) {
    return static_cast<std::int32_t>(0U - static_cast<std::uint32_t>(a));
}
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
    return WrapMul(31, last) >> 5;
}
// The value clamped to the 16-bit range.
inline std::int16_t Saturate16(std::int32_t v) {
    return static_cast<std::int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

}  // namespace ape
