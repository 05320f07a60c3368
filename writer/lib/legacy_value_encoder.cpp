// Legacy value codes. A code c is the folded value (0, 1, −1, 2, −2 … become 0, 1, 2, 3, 4 …)
// split into a unary prefix c >> k and k raw low bits. Both schemes choose k only from codes
// already written, so the writer runs the same adaptation as the reader, one code ahead.
#include "writer/lib/legacy_value_encoder.h"

#include <stdexcept>
#include <vector>

namespace fixture {
namespace {

std::uint32_t Fold(std::int32_t value) {
    const std::int64_t v = value;
    const std::int64_t c = v > 0 ? 2 * v - 1 : -2 * v;
    if (c >= 0x80000000LL)
        throw std::runtime_error("legacy code: value too large");
    return static_cast<std::uint32_t>(c);
}

unsigned BitLength(std::uint32_t v) {
    unsigned n = 0;
    for (; v != 0; v >>= 1) ++n;
    return n;
}

void PutCode(LegacyBitWriter& out, std::uint32_t code, unsigned k, std::uint64_t prefixLimit) {
    const std::uint64_t prefix = code >> k;
    if (prefix > prefixLimit)
        throw std::runtime_error("legacy code: prefix too long for the reader");
    out.putUnary(prefix);
    out.putBits(code & ((1ULL << k) - 1), static_cast<int>(k));
}

// Window scheme: k follows the average of the codes so far, then of the last 64.
void EncodeWindow(LegacyBitWriter& out, const std::vector<std::uint32_t>& c,
                  LegacyCodeStats& stats) {
    // Without a refill margin per value the frame must fit the reader's buffer; the frame
    // encoder checks that. This bound only keeps a runaway prefix from filling memory.
    const std::uint64_t kPrefixLimit = 1U << 24;
    const std::size_t n = c.size();
    auto put = [&](std::uint32_t code, unsigned k) {
        // The adjustment below is defined for k up to 24 (its upper bound 128 × 2^k).
        if (k > 24)
            throw std::runtime_error("legacy code: window bit count beyond 24");
        if (k > stats.widestLowBits)
            stats.widestLowBits = k;
        if ((code >> k) >= 16)
            ++stats.longPrefixes;
        PutCode(out, code, k, kPrefixLimit);
    };
    for (std::size_t i = 0; i < n && i < 5; ++i) put(c[i], 10);
    if (n <= 5)
        return;
    std::uint32_t s = c[0] + c[1] + c[2] + c[3] + c[4];
    unsigned k = BitLength(s / 10);
    for (std::size_t i = 5; i < n && i < 64; ++i) {
        put(c[i], k);
        s += c[i];
        k = BitLength(s / static_cast<std::uint32_t>(i + 1) / 2);
    }
    if (n <= 64)
        return;
    k = BitLength(s / 128);
    auto lower = [](unsigned bits) -> std::uint64_t { return bits == 0 ? 0 : 64ULL << bits; };
    auto upper = [](unsigned bits) -> std::uint64_t { return 128ULL << bits; };
    for (std::size_t i = 64; i < n; ++i) {
        put(c[i], k);
        s = s + c[i] - c[i - 64];
        if (s < lower(k)) {
            while (s < lower(k)) --k;
        } else {
            while (s >= upper(k)) ++k;
        }
        // The reader adjusts after the last code too: keep k where its bounds are defined.
        if (k > 24)
            throw std::runtime_error("legacy code: window bit count beyond 24");
    }
}

std::uint32_t Boundary(unsigned index) {
    return index >= 1 && index <= 27 ? 1U << (index + 4) : 0U;
}

// Running-sum scheme: k moves by one per value after a decaying sum of the codes.
void EncodeRunningSum(LegacyBitWriter& out, const std::vector<std::uint32_t>& c, int version,
                      LegacyCodeStats& stats) {
    const bool escape = version > 3880;
    // The reader refills before a value only when fewer than this many bits are left.
    const std::uint64_t margin = version > 3880 ? 512 : 131072;
    unsigned lowBits = 10;
    std::uint32_t sum = 16384;
    for (std::uint32_t code : c) {
        std::uint64_t prefix = code >> lowBits;
        if (escape && prefix >= 16) {
            // Every 16 zeros of the prefix raise k by 4 for this code and the ones after it.
            unsigned raise = 0;
            while ((code >> (lowBits + raise)) >= 16) raise += 4;
            prefix = 4ULL * raise + (code >> (lowBits + raise));
            lowBits += raise;
            ++stats.escapes;
        } else if (prefix >= 16) {
            ++stats.longPrefixes;
        }
        if (lowBits > 27)
            throw std::runtime_error("legacy code: running-sum bit count beyond 27");
        if (prefix + 1 + lowBits + 32 > margin)
            throw std::runtime_error("legacy code: code longer than the reader's refill margin");
        if (lowBits > stats.widestLowBits)
            stats.widestLowBits = lowBits;
        out.putUnary(prefix);
        out.putBits(code & ((1ULL << lowBits) - 1), static_cast<int>(lowBits));
        sum = sum + code - ((sum + 8) >> 4);
        if (sum < Boundary(lowBits))
            --lowBits;
        else if (sum >= Boundary(lowBits + 1))
            ++lowBits;
        if (lowBits > 27)
            throw std::runtime_error("legacy code: running-sum bit count beyond 27");
    }
}

}  // namespace

bool LegacyCodesExist(int version) {
    return version <= 3890;
}

void EncodeLegacyValues(LegacyBitWriter& out, const std::int32_t* values, std::size_t count,
                        int version, LegacyCodeStats* stats) {
    if (!LegacyCodesExist(version))
        throw std::invalid_argument("legacy code: no bit-reader codes above 3890");
    std::vector<std::uint32_t> codes(count);
    for (std::size_t i = 0; i < count; ++i) codes[i] = Fold(values[i]);
    LegacyCodeStats local;
    if (version < 3860)
        EncodeWindow(out, codes, local);
    else
        EncodeRunningSum(out, codes, version, local);
    if (stats) {
        stats->escapes += local.escapes;
        stats->longPrefixes += local.longPrefixes;
        if (local.widestLowBits > stats->widestLowBits)
            stats->widestLowBits = local.widestLowBits;
    }
}

}  // namespace fixture
