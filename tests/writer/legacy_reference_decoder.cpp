// Reference reading of legacy frames for the writer's own tests: the check word, the special
// word, each channel segment, the sample form and the frame check, transcribed plainly.
#include "legacy_reference_decoder.h"

#include <stdexcept>

#include "legacy_reference_predictors.h"
#include "reference_bits.h"

namespace reference {
namespace {

using u32 = std::uint32_t;
using i32 = std::int32_t;
using Arr = std::vector<i32>;

// Counts the zeros before a one bit and consumes that one: 0001 gives 3. Past 2^26 zeros it
// throws, so a reading gone astray ends here.
u32 Unary(Bits& bits) {
    u32 u = 0;
    while (bits.read(1) == 0) {
        ++u;
        if (u > (1U << 26))
            throw std::runtime_error("reference: runaway unary prefix");
    }
    return u;
}

u32 BitLength(u32 v) {
    u32 n = 0;
    for (; v != 0; v >>= 1) ++n;
    return n;
}

// The unary count is the high part, k plain bits the low part: k = 3, a count of 2 and low bits 5
// give 21. The prefix must be read before the low bits, hence its own statement.
u32 ReadCode(Bits& bits, u32 k) {
    const u32 u = Unary(bits);
    return k == 0 ? u
                  : static_cast<u32>((static_cast<std::uint64_t>(u) << k) |
                                     bits.read(static_cast<int>(k)));
}

// Odd codes are positive, even ones zero or negative: 0, 1, 2, 3, 4 become 0, 1, -1, 2, -2. The
// halves are widened because 0x7FFFFFFF + 1 does not fit in 32 bits.
i32 Unfold(u32 c) {
    return (c & 1U) ? W(static_cast<std::int64_t>(c >> 1) + 1)
                    : W(-static_cast<std::int64_t>(c >> 1));
}

// The width k follows the codes in three phases: 10 for the first five, then from the mean of all
// codes so far up to the 64th, then from the sum of the last 64. It adapts on the unsigned codes,
// so unfolding waits until the end.
Arr WindowScheme(Bits& bits, std::size_t n) {
    std::vector<u32> c(n);
    for (std::size_t i = 0; i < n && i < 5; ++i) c[i] = ReadCode(bits, 10);
    if (n > 5) {
        u32 s = c[0] + c[1] + c[2] + c[3] + c[4];
        // Half the mean of the five codes sets the width: a sum of 5000 gives 500, thus 9 bits.
        u32 k = BitLength(s / 10);
        for (std::size_t i = 5; i < n && i < 64; ++i) {
            c[i] = ReadCode(bits, k);
            s += c[i];
            k = BitLength((s / static_cast<u32>(i + 1)) / 2);
        }
        if (n > 64) {
            k = BitLength(s / 128);
            for (std::size_t i = 64; i < n; ++i) {
                c[i] = ReadCode(bits, k);
                s = s + c[i] - c[i - 64];
                // Width k fits while 64·2^k <= s < 128·2^k, the band that BitLength(s / 128)
                // gives: for k = 9, 32768 to 65535. The lower bound of 0 at k = 0 keeps the
                // downward loop from passing zero.
                auto lower = [](u32 b) { return b == 0 ? 0ULL : 64ULL << b; };
                auto upper = [](u32 b) { return 128ULL << b; };
                if (s < lower(k)) {
                    while (s < lower(k)) --k;
                } else {
                    while (s >= upper(k)) ++k;
                }
                if (k > 24)
                    throw std::runtime_error("reference: window bits beyond 24");
            }
        }
    }
    Arr v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = Unfold(c[i]);
    return v;
}

// The lowest running sum that belongs to a width: 16384 for 10 bits. Index 0 gives 0, and no
// unsigned sum is below that, so the width cannot drop under 0.
u32 Boundary(u32 index) {
    return index >= 1 && index <= 27 ? 1U << (index + 4) : 0U;
}

Arr RunningSumScheme(Bits& bits, std::size_t n, int version) {
    u32 lowBits = 10, sum = 16384;
    Arr v(n);
    for (std::size_t i = 0; i < n; ++i) {
        u32 u = Unary(bits);
        // Above 3880 a long prefix also widens the low part: a count of 35 adds 8 bits and leaves
        // 3 as the high part. The adaptation below goes on from the wider value.
        if (version > 3880 && u >= 16) {
            lowBits += 4 * (u / 16);
            u %= 16;
        }
        if (lowBits > 27)
            throw std::runtime_error("reference: running-sum bits beyond 27");
        const u32 c = lowBits == 0 ? u
                                   : static_cast<u32>((static_cast<std::uint64_t>(u) << lowBits) |
                                                      bits.read(static_cast<int>(lowBits)));
        // The sum loses a sixteenth per value, so it settles near 16 times the mean code. From
        // 16384 a code of 1000 gives 16384 + 1000 - 1024 = 16360, below the boundary for 10 bits,
        // so the next value starts from 9.
        sum = sum + c - ((sum + 8) >> 4);
        if (sum < Boundary(lowBits))
            --lowBits;
        else if (sum >= Boundary(lowBits + 1))
            ++lowBits;
        v[i] = Unfold(c);
    }
    return v;
}

// One channel segment: parameters (level 4000 below 3800), the values, the predictor.
Arr DecodeChannel(const LegacyStream& st, Bits& bits, std::size_t n) {
    Offsets o;
    if (st.level == 4000 && st.version < 3800) {
        // The field widths bound the offsets: 6 bits reach 63 and 5 bits reach 31, just under the
        // index (64 or 32) at which the offset stages start looking back. count + 1 pairs follow,
        // b ahead of a in each.
        const int countBits = st.version < 3320 ? 4 : 3;
        const int fieldBits = st.version < 3320 ? 6 : st.version < 3600 ? 5 : 6;
        o.count = static_cast<int>(bits.read(countBits));
        for (int j = 0; j <= o.count; ++j) {
            o.b.push_back(static_cast<i32>(bits.read(fieldBits)));
            o.a.push_back(static_cast<i32>(bits.read(fieldBits)));
        }
    }
    Arr values;
    if (st.version < 3860) {
        values = WindowScheme(bits, n);
    } else if (st.version <= 3890) {
        values = RunningSumScheme(bits, n, st.version);
    } else if (st.version >= 3900) {
        values.resize(n);
        bits.startFrame();
        u32 scale = 10, sum = 16384;
        for (std::size_t i = 0; i < n; ++i) values[i] = bits.residual(scale, sum);
        bits.finishFrame();
    } else {
        throw std::runtime_error("reference: versions 3891 to 3899 code no values");
    }
    return LegacyReconstruct(st.level, st.version, values, o);
}

u32 CrcByte(u32 crc, std::uint8_t b) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc & 1U) ? (crc >> 1) ^ 0xEDB88320U : crc >> 1;
    return crc;
}

void Put(std::vector<std::uint8_t>& out, u32& crc, u32 v, int bytes) {
    for (int k = 0; k < bytes; ++k) {
        const auto b = static_cast<std::uint8_t>(v >> (8 * k));
        out.push_back(b);
        crc = CrcByte(crc, b);
    }
}

u32 Form24(i32 v) {
    return v < 0 ? static_cast<u32>(W(static_cast<std::int64_t>(v) + 8388608)) | 8388608U
                 : static_cast<u32>(v);
}

u32 Abs(i32 v) {
    return v < 0 ? 0U - static_cast<u32>(v) : static_cast<u32>(v);
}

}  // namespace

bool DecodeLegacyFrames(const LegacyStream& st, const std::vector<std::uint8_t>& data,
                        const FramePlaces& places, std::int32_t blocksPerFrame,
                        std::int32_t finalBlocks, std::vector<std::uint8_t>& pcm,
                        std::vector<int>* failedFrames) {
    Bits bits(data, st.version);
    bool ok = true;
    bool jump = false;
    for (std::size_t f = 0; f < places.bytes.size(); ++f) {
        const std::uint64_t at = 8ULL * places.bytes[f] + places.bits[f];
        // Above 3800 frames begin on whole bytes, so leftover bits are skipped: position 13
        // becomes 16. Up to 3800 the next frame follows on the very next bit.
        if (st.version > 3800)
            bits.seek((bits.pos() + 7) / 8 * 8);
        // After a failed frame the reading position proves nothing, so it is taken from the table.
        if (jump)
            bits.seek(at);
        if (bits.pos() != at)
            throw std::runtime_error("reference: frame is not where the seek table says");
        jump = false;
        const std::size_t n =
            static_cast<std::size_t>(f + 1 == places.bytes.size() ? finalBlocks : blocksPerFrame);

        u32 stored = 0, special = 0;
        if (st.frameCrc) {
            stored = bits.read(32);
            // The top bit announces a special word and is then cleared, which leaves 31 bits to
            // compare; the computed CRC loses its lowest bit to match.
            if (st.version > 3820) {
                if (stored & 0x80000000U)
                    special = bits.read(32);
                stored &= 0x7FFFFFFFU;
            }
        } else {
            if (st.version < 3900) {
                // The sum can exceed 30 bits, so its upper part comes as a unary count: a count of
                // 1 with low bits 5 is 2^30 + 5.
                const u32 u = Unary(bits);
                stored = (u << 30) | bits.read(30);
            }
            special = stored == 0 ? 3 : 0;
        }

        Arr x(n, 0), y(n, 0);
        if (st.channels == 2) {
            if ((special & 3U) == 3U) {
            } else if (special & 4U) {
                x = DecodeChannel(st, bits, n);
            } else {
                x = DecodeChannel(st, bits, n);
                y = DecodeChannel(st, bits, n);
            }
        } else if ((special & 1U) == 0) {
            x = DecodeChannel(st, bits, n);
        }

        u32 crc = 0xFFFFFFFFU, checksum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (st.channels == 2) {
                // y is the difference q - p, and x is p plus half of it, the half rounded toward
                // zero: x = 10 and y = -3 give p = 11 and q = 8. A shift instead of the division
                // would change odd negative differences.
                const i32 p = W(static_cast<std::int64_t>(x[i]) - y[i] / 2);
                const i32 q = W(static_cast<std::int64_t>(p) + y[i]);
                checksum += Abs(p) + Abs(q);
                if (st.bits == 16) {
                    Put(pcm, crc, static_cast<u32>(p), 2);
                    Put(pcm, crc, static_cast<u32>(q), 2);
                } else if (st.bits == 8) {
                    const u32 first = static_cast<u32>(st.version > 3830 ? p + 128 : p) & 255U;
                    Put(pcm, crc, first, 1);
                    Put(pcm, crc, (first + static_cast<u32>(y[i])) & 255U, 1);
                } else {
                    Put(pcm, crc, Form24(p), 3);
                    Put(pcm, crc, Form24(q), 3);
                }
            } else {
                checksum += Abs(x[i]);
                if (st.bits == 8)
                    Put(pcm, crc, static_cast<u32>(st.version > 3830 ? x[i] + 128 : x[i]) & 255U,
                        1);
                else if (st.bits == 24)
                    Put(pcm, crc, Form24(x[i]), 3);
                else
                    Put(pcm, crc, static_cast<u32>(x[i]), 2);
            }
        }
        crc ^= 0xFFFFFFFFU;
        if (st.version > 3820)
            crc >>= 1;
        const bool passed = st.frameCrc ? crc == stored : checksum == stored;
        // The PCM of a failed frame stays in the output, as it was appended while the check was
        // being computed.
        if (!passed) {
            ok = false;
            jump = true;
            if (failedFrames)
                failedFrames->push_back(static_cast<int>(f));
        }
    }
    return ok;
}

}  // namespace reference
