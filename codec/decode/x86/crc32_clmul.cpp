// The frame check by carry-less multiplication: the running remainder is kept as 512 bits
// in four registers, and each 64 bytes of input are folded in by multiplying with the
// constants x^(512+32) and x^(512-32) modulo the polynomial (bit-reflected, as the CRC is);
// the last 128 bits are reduced to 32 by two more folds and a Barrett reduction. Built with
// PCLMULQDQ (and the SSE2 below it) only; chosen by the table where the processor has it.
#include <emmintrin.h>
#include <wmmintrin.h>

#include "codec/decode/crc32.h"

namespace ape {

namespace {

__m128i Load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// x * (k.low, k.high) folded onto the next 128 bits of input.
__m128i Fold(__m128i x, __m128i k, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

}  // namespace

std::uint32_t Crc32Bytes_clmul(std::uint32_t crc, const unsigned char* data, std::size_t size) {
    if (size < 64)
        return Crc32Bytes_c(crc, data, size);
    // Fold constants (bit-reflected powers of x modulo the polynomial), the polynomial
    // itself with its x^32 term, and the Barrett constant floor(x^64 / P).
    const __m128i by4 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i by1 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i last32 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x1F7011641, 0x1DB710641);
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);

    __m128i x0 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = Load(data + 16);
    __m128i x2 = Load(data + 32);
    __m128i x3 = Load(data + 48);
    data += 64;
    size -= 64;
    for (; size >= 64; size -= 64, data += 64) {
        x0 = Fold(x0, by4, Load(data));
        x1 = Fold(x1, by4, Load(data + 16));
        x2 = Fold(x2, by4, Load(data + 32));
        x3 = Fold(x3, by4, Load(data + 48));
    }
    x0 = Fold(x0, by1, x1);
    x0 = Fold(x0, by1, x2);
    x0 = Fold(x0, by1, x3);
    for (; size >= 16; size -= 16, data += 16) x0 = Fold(x0, by1, Load(data));

    // 128 bits to 64 (appending 32 zero bits), then to 32, then the Barrett reduction.
    x0 = _mm_xor_si128(_mm_srli_si128(x0, 8), _mm_clmulepi64_si128(by1, x0, 0x01));
    x0 = _mm_xor_si128(_mm_srli_si128(x0, 4),
                       _mm_clmulepi64_si128(_mm_and_si128(x0, low32), last32, 0x00));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x0, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    x0 = _mm_xor_si128(x0, t);
    const auto folded = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x0, 4)));
    return Crc32Bytes_c(folded, data, size);
}

}  // namespace ape
