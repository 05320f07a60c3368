// Wrapping 32-bit arithmetic for the container's derived values. Nonsense headers make these
// sums and products overflow; the values then wrap as 32-bit numbers instead of being undefined.
#pragma once

#include <cmath>
#include <cstdint>

namespace ape {

inline std::int32_t Add32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t Sub32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline std::int32_t Mul32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
// Division truncating toward zero; the one quotient that does not fit (minimum / −1) wraps.
// The caller makes sure that `b` is not 0.
inline std::int32_t Div32(std::int32_t a, std::int32_t b) {
    if (b == -1)
        return Sub32(0, a);
    return a / b;
}
// The low 32 bits of a 64-bit value, as a signed number.
inline std::int32_t Low32(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}
// A double truncated toward zero and wrapped to 32 bits; values beyond any integer give 0.
inline std::int32_t TruncToInt32(double value) {
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18)
        return 0;
    return Low32(static_cast<std::int64_t>(value));
}

}  // namespace ape
