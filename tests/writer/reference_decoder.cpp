// Reference reading of compressed frames for the writer's own tests: plain, unoptimised
// transcriptions of the decoding rules, with rolling histories kept as whole-frame vectors.
#include "reference_decoder.h"

#include <memory>
#include <stdexcept>

namespace reference {
namespace {

using u32 = std::uint32_t;
using i32 = std::int32_t;

i32 W(std::int64_t v) {
    return static_cast<i32>(static_cast<u32>(v));
}

const u32 kWidth[64] = {14824, 13400, 11124, 8507, 6139, 4177, 2755, 1756, 1104, 677, 415, 248, 150,
                        89,    54,    31,    19,   11,   7,    4,    2,    1,    1,   1,   1,   1,
                        1,     1,     1,     1,    1,    1,    1,    1,    1,    1,   1,   1,   1,
                        1,     1,     1,     1,    1,    1,    1,    1,    1,    1,   1,   1,   1,
                        1,     1,     1,     1,    1,    1,    1,    1,    1,    1,   1,   1};

// The model of the coding from version 3990.
const u32 kWidth2[64] = {19578, 16582, 12257, 7906, 4576, 2366, 1170, 536, 261, 119, 65, 31, 19,
                         10,    6,     3,     3,    2,    1,    1,    1,   1,   1,   1,  1,  1,
                         1,     1,     1,     1,    1,    1,    1,    1,   1,   1,   1,  1,  1,
                         1,     1,     1,     1,    1,    1,    1,    1,   1,   1,   1,  1,  1,
                         1,     1,     1,     1,    1,    1,    1,    1,   1,   1,   1,  1};

class Bits {
public:
    Bits(const std::vector<std::uint8_t>& data, int version) : m_data(data), m_version(version) {}
    void seek(std::uint64_t bit) { m_pos = bit; }
    std::uint64_t pos() const { return m_pos; }
    u32 bit(std::uint64_t i) const {
        const std::uint64_t byte = i / 8;
        const std::uint64_t word = byte / 4;
        const std::uint64_t file = word * 4 + 3 - byte % 4;
        if (file >= m_data.size())
            throw std::runtime_error("reference: read past the data");
        const u32 b = m_data[file];
        return (b >> (7 - i % 8)) & 1U;
    }
    u32 read(int n) {
        u32 v = 0;
        for (int k = 0; k < n; ++k) v = (v << 1) | bit(m_pos++);
        return v;
    }
    u32 byte() { return read(8); }

    void startFrame() {
        m_pos = (m_pos + 7) / 8 * 8;
        m_pos += 8;
        const u32 b = byte();
        m_last = b;
        m_low = b >> 1;
        m_range = 128;
    }
    void normalise() {
        while (m_range <= (1U << 23)) {
            const u32 b = byte();
            m_last = (m_last << 8) | b;
            m_low = (m_low << 8) | ((m_last >> 1) & 255U);
            m_range <<= 8;
        }
    }
    // One value of `total` equal parts of the interval.
    u32 uniform(u32 total) {
        normalise();
        m_range /= total;
        if (m_range == 0)
            throw std::runtime_error("reference: interval too narrow");
        const u32 v = m_low / m_range;
        if (v >= total)
            throw std::runtime_error("reference: code value outside its bound");
        m_low -= v * m_range;
        return v;
    }
    u32 raw(int e) { return uniform(1U << e); }
    // The symbol of q among the widths; narrows the interval to it.
    int symbol(const u32 (&width)[64]) {
        normalise();
        m_range >>= 16;
        const u32 q = m_low / m_range;
        u32 start = 0;
        int s = 0;
        while (s < 63 && q >= start + width[s]) start += width[s++];
        if (q >= start + width[s])
            throw std::runtime_error("reference: code value outside model");
        m_low -= start * m_range;
        m_range = width[s] * m_range;
        return s;
    }
    // Before 3990: the overflow is the symbol above the scale's extra bits.
    u32 scaledValue(u32 scale) {
        const int s = symbol(kWidth);
        u32 e, overflow;
        if (s == 63) {
            ++counts.escapes;
            e = raw(5);
            overflow = 0;
        } else {
            overflow = static_cast<u32>(s);
            e = scale > 0 ? scale - 1 : 0;
        }
        u32 base;
        if (e <= 16 || m_version < 3910) {
            base = raw(static_cast<int>(e));
        } else {
            ++counts.twoStepBases;
            const u32 lo = raw(16);
            const u32 hi = raw(static_cast<int>(e - 16));
            base = (hi << 16) | lo;
        }
        return base + (overflow << e);
    }
    // From 3990: v = base + overflow * p, the pivot p = sum / 32 (at least 1).
    u32 pivotValue(u32 sum) {
        const u32 p = sum / 32 == 0 ? 1 : sum / 32;
        const int s = symbol(kWidth2);
        u32 overflow = static_cast<u32>(s);
        if (s == 63) {
            ++counts.escapes;
            const u32 high = raw(16);
            const u32 low = raw(16);
            overflow = (high << 16) | low;
        }
        u32 base;
        if (p < 65536) {
            base = uniform(p);
        } else {
            ++counts.twoStepBases;
            int b = 0;
            while ((std::uint64_t{p} >> b) != 0) ++b;
            const u32 split = 1U << (b - 16);
            const u32 hi = uniform(p / split + 1);
            const u32 lo = uniform(split);
            base = hi * split + lo;
            if (base >= p)
                throw std::runtime_error("reference: base past the pivot");
        }
        return base + overflow * p;
    }
    i32 residual(u32& scale, u32& sum) {
        const u32 v = m_version >= 3990 ? pivotValue(sum) : scaledValue(scale);
        sum = sum + static_cast<u32>(W(static_cast<std::int64_t>(W(v + 1ULL)) / 2)) -
              ((sum + 16) >> 5);
        if (m_version < 3990) {
            auto boundary = [](u32 sc) -> u32 { return sc == 0 || sc > 27 ? 0 : (1U << (sc + 4)); };
            if (sum < boundary(scale))
                scale -= 1;
            else if (sum >= boundary(scale + 1))
                scale += 1;
        }
        if (v & 1U)
            return W(static_cast<i32>(v >> 1) + 1LL);
        return W(-static_cast<std::int64_t>(v >> 1));
    }
    void finishFrame() {
        while (m_range <= (1U << 23)) {
            m_pos += 8;
            m_range <<= 8;
        }
        if (m_version <= 3950)
            m_pos -= 16;
    }

    Counts counts;

private:
    const std::vector<std::uint8_t>& m_data;
    int m_version;
    std::uint64_t m_pos = 0;
    u32 m_low = 0, m_range = 0, m_last = 0;
};

class Nn {
public:
    Nn(int order, int shift, int version) : m_n(order), m_shift(shift), m_version(version) {}
    void restart() {
        m_coef.assign(m_n, 0);
        m_in.assign(m_n, 0);
        m_adapt.assign(m_n, 0);
        m_average = 0;
    }
    i32 reconstruct(i32 a) {
        // The last m_n inputs and adaptation steps (plain pointers keep unoptimised builds of
        // the 1280-tap filter fast enough for whole real files).
        const std::size_t cur = m_in.size();
        const std::int16_t* in = m_in.data() + cur - m_n;
        const std::int16_t* adapt = m_adapt.data() + cur - m_n;
        std::int16_t* coef = m_coef.data();
        u32 d = 0;
        for (int i = 0; i < m_n; ++i) d += static_cast<u32>(coef[i] * in[i]);
        for (int i = 0; i < m_n; ++i) {
            if (a < 0)
                coef[i] = static_cast<std::int16_t>(coef[i] + adapt[i]);
            if (a > 0)
                coef[i] = static_cast<std::int16_t>(coef[i] - adapt[i]);
        }
        const i32 o = W(static_cast<std::int64_t>(a) + (W(d + (1ULL << (m_shift - 1))) >> m_shift));
        m_in.push_back(static_cast<std::int16_t>(o > 32767 ? 32767 : o < -32768 ? -32768 : o));
        const std::int64_t mag = o < 0 ? -static_cast<std::int64_t>(o) : o;
        int m = 0;
        if (m_version >= 3980) {
            const std::int64_t A = m_average;
            if (mag > 3 * A)
                m = 32;
            else if (mag > 4 * A / 3)
                m = 16;
            else if (mag > 0)
                m = 8;
            m_average = W(A + (mag - A) / 16);
        } else {
            m = mag > 0 ? 4 : 0;
        }
        m_adapt.push_back(static_cast<std::int16_t>(o > 0 ? -m : m));
        const std::size_t k = m_adapt.size() - 1;
        if (m_version >= 3980) {
            for (std::size_t back : {1U, 2U, 8U})
                m_adapt[k - back] = static_cast<std::int16_t>(m_adapt[k - back] >> 1);
        } else {
            for (std::size_t back : {4U, 8U})
                m_adapt[k - back] = static_cast<std::int16_t>(m_adapt[k - back] >> 1);
        }
        return o;
    }

private:
    int m_n, m_shift, m_version;
    i32 m_average = 0;
    std::vector<std::int16_t> m_coef, m_in, m_adapt;
};

class Predictor {
public:
    Predictor(int level, int version) : m_version(version) {
        const int fv = level == 5000 ? 3980 : version;
        // Listed in decoding order (last filter first).
        if (level == 2000)
            m_filters.emplace_back(16, 11, fv);
        if (level == 3000)
            m_filters.emplace_back(64, 11, fv);
        if (level == 4000) {
            m_filters.emplace_back(32, 10, fv);
            m_filters.emplace_back(256, 13, fv);
        }
        if (level == 5000) {
            m_filters.emplace_back(16, 11, fv);
            m_filters.emplace_back(256, 13, fv);
            m_filters.emplace_back(1280, 15, fv);
        }
    }
    void restart() {
        for (Nn& f : m_filters) f.restart();
        m_hist.assign(8, 0);
        m_histB.assign(8, 0);
        m_coef = {360, 317, -109, 98};
        m_coefB = {0, 0, 0, 0, 0};
        m_lastOut = m_lastCross = m_lastStage = 0;
    }
    i32 reconstruct(i32 r, i32 c) {
        i32 a = r;
        for (Nn& f : m_filters) a = f.reconstruct(a);
        if (m_version < 3950) {
            const std::size_t n = m_hist.size();
            const i32 h1 = m_hist[n - 1], h2 = m_hist[n - 2], h3 = m_hist[n - 3],
                      h4 = m_hist[n - 4];
            const i32 t[4] = {h1, W(0LL + h1 - h2), W(0LL + h2 - h3), W(0LL + h3 - h4)};
            u32 p = 0;
            for (int i = 0; i < 4; ++i) p += static_cast<u32>(m_coef[i]) * static_cast<u32>(t[i]);
            const i32 s = W(static_cast<std::int64_t>(a) + (static_cast<i32>(p) >> 9));
            m_hist.push_back(s);
            for (int i = 0; i < 4; ++i) {
                const int dir = t[i] >= 0 ? 1 : -1;
                if (a > 0)
                    m_coef[i] = W(0LL + m_coef[i] + dir);
                if (a < 0)
                    m_coef[i] = W(0LL + m_coef[i] - dir);
            }
            const i32 out = W(0LL + s + (W(31LL * m_lastOut) >> 5));
            m_lastOut = out;
            return out;
        }
        // Stage outputs and filtered cross values as plain sequences.
        const std::size_t n = m_hist.size();
        const i32 s1 = m_lastStage, s2 = m_hist[n - 2], s3 = m_hist[n - 3], s4 = m_hist[n - 4];
        const i32 A[4] = {s1, W(0LL + s1 - s2), W(0LL + s2 - s3), W(0LL + s3 - s4)};
        const i32 f0 = W(0LL + c - (W(31LL * m_lastCross) >> 5));
        m_lastCross = c;
        const std::size_t m = m_histB.size();
        const i32 B[5] = {
            f0, W(0LL + f0 - m_histB[m - 1]), W(0LL + m_histB[m - 1] - m_histB[m - 2]),
            W(0LL + m_histB[m - 2] - m_histB[m - 3]), W(0LL + m_histB[m - 3] - m_histB[m - 4])};
        u32 pA = 0, pB = 0;
        for (int i = 0; i < 4; ++i) pA += static_cast<u32>(m_coef[i]) * static_cast<u32>(A[i]);
        for (int i = 0; i < 5; ++i) pB += static_cast<u32>(m_coefB[i]) * static_cast<u32>(B[i]);
        const i32 s = W(static_cast<std::int64_t>(a) +
                        (W(0LL + static_cast<i32>(pA) + (static_cast<i32>(pB) >> 1)) >> 10));
        auto sgn = [](i32 v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
        for (int i = 0; i < 4; ++i) {
            if (a > 0)
                m_coef[i] = W(0LL + m_coef[i] + sgn(A[i]));
            if (a < 0)
                m_coef[i] = W(0LL + m_coef[i] - sgn(A[i]));
        }
        for (int i = 0; i < 5; ++i) {
            if (a > 0)
                m_coefB[i] = W(0LL + m_coefB[i] + sgn(B[i]));
            if (a < 0)
                m_coefB[i] = W(0LL + m_coefB[i] - sgn(B[i]));
        }
        m_lastOut = W(0LL + s + (W(31LL * m_lastOut) >> 5));
        m_lastStage = s;
        m_hist.push_back(s);
        m_histB.push_back(f0);
        return m_lastOut;
    }

private:
    int m_version;
    std::vector<Nn> m_filters;
    std::vector<i32> m_hist, m_histB, m_coef, m_coefB;
    i32 m_lastOut = 0, m_lastCross = 0, m_lastStage = 0;
};

u32 CrcByte(u32 crc, std::uint8_t b) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc & 1U) ? (crc >> 1) ^ 0xEDB88320U : crc >> 1;
    return crc;
}

void Put(std::vector<std::uint8_t>& out, u32& crc, i32 v, int bits) {
    for (int k = 0; k < bits / 8; ++k) {
        const auto b = static_cast<std::uint8_t>(static_cast<u32>(v) >> (8 * k));
        out.push_back(b);
        crc = CrcByte(crc, b);
    }
}

}  // namespace

bool DecodeFrames(const Stream& st, const std::vector<std::uint8_t>& data,
                  const std::vector<std::uint32_t>& offsets, std::int32_t blocksPerFrame,
                  std::int32_t finalBlocks, std::vector<std::uint8_t>& pcm,
                  std::vector<int>* failedFrames, Counts* counts) {
    Bits bits(data, st.version);
    Predictor px(st.level, st.version), py(st.level, st.version);
    bool ok = true;
    for (std::size_t f = 0; f < offsets.size(); ++f) {
        // Every frame is also checked to begin exactly where the previous one left the reader.
        if (bits.pos() != 8ULL * offsets[f])
            throw std::runtime_error("reference: frame position");
        const bool last = f + 1 == offsets.size();
        const i32 blocks = last ? finalBlocks : blocksPerFrame;
        u32 stored = bits.read(32);
        u32 flags = 0;
        if (stored & 0x80000000U)
            flags = bits.read(32);
        stored &= 0x7FFFFFFFU;
        px.restart();
        py.restart();
        u32 sx = 10, sumx = 16384, sy = 10, sumy = 16384;
        bits.startFrame();
        u32 crc = 0xFFFFFFFFU;
        i32 lastX = 0;
        for (i32 b = 0; b < blocks; ++b) {
            i32 X = 0, Y = 0;
            if (st.channels == 2) {
                if ((flags & 3U) == 3U) {
                } else if (flags & 4U) {
                    X = px.reconstruct(bits.residual(sx, sumx), 0);
                } else if (st.version >= 3950) {
                    const i32 y = bits.residual(sy, sumy);
                    const i32 x = bits.residual(sx, sumx);
                    Y = py.reconstruct(y, lastX);
                    X = px.reconstruct(x, Y);
                    lastX = X;
                } else {
                    X = px.reconstruct(bits.residual(sx, sumx), 0);
                    Y = py.reconstruct(bits.residual(sy, sumy), 0);
                }
                const i32 p = W(0LL + X - Y / 2);
                const i32 q = W(0LL + p + Y);
                Put(pcm, crc, st.bits == 8 ? p + 128 : p, st.bits);
                Put(pcm, crc, st.bits == 8 ? q + 128 : q, st.bits);
            } else {
                if ((flags & 1U) == 0)
                    X = px.reconstruct(bits.residual(sx, sumx), 0);
                Put(pcm, crc, st.bits == 8 ? X + 128 : X, st.bits);
            }
        }
        bits.finishFrame();
        if ((((crc ^ 0xFFFFFFFFU) >> 1) != stored)) {
            ok = false;
            if (failedFrames)
                failedFrames->push_back(static_cast<int>(f));
        }
        if (!last && bits.pos() != 8ULL * offsets[f + 1])
            throw std::runtime_error("reference: next frame is not where the seek table says");
    }
    if (counts)
        *counts = bits.counts;
    return ok;
}

}  // namespace reference
