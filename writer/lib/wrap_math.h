// Wrapping 32-bit and 16-bit arithmetic for the fixture writer: the format's signal arithmetic
// wraps silently, so it is done through unsigned types here. Arithmetic right shifts of signed
// values are what the compilers we support do; the shift helpers make that explicit.
#pragma once

#include <cstdint>

namespace fixture {

inline std::int32_t Add32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t Sub32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline std::int32_t Mul32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
inline std::int32_t Sar32(std::int32_t a, int bits) {
    return a >> bits;
}
inline std::int16_t Add16(std::int16_t a, std::int16_t b) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(a) + static_cast<std::uint16_t>(b));
}
inline std::int16_t Sub16(std::int16_t a, std::int16_t b) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(a) - static_cast<std::uint16_t>(b));
}
inline int Sign(std::int32_t v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}
// The integrator term: 31/32 of the previous output.
inline std::int32_t Decay31(std::int32_t last) {
    return Sar32(Mul32(31, last), 5);
}

}  // namespace fixture
