// Reference reading of compressed frames for the writer's own tests: plain, unoptimised
// transcriptions of the decoding rules, with rolling histories kept as whole-frame vectors.
#include "reference_decoder.h"

#include <memory>
#include <stdexcept>

#include "reference_bits.h"

namespace reference {
namespace {

// One adaptive filter. The input and adaptation histories grow by one entry per sample until
// restart, and their last m_n entries are the window that lines up with the coefficients.
class Nn {
public:
    Nn(int order, int shift, int version) : m_n(order), m_shift(shift), m_version(version) {}
    // The m_n leading zeros give the first sample a full window, so no start-up case is needed.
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
        // The sum wraps at 32 bits and uses the coefficients from before this sample's update, so
        // this loop has to finish before the next one.
        for (int i = 0; i < m_n; ++i) d += static_cast<u32>(coef[i] * in[i]);
        for (int i = 0; i < m_n; ++i) {
            // The adaptation entries are stored with the sign opposite to their input, so
            // subtracting them for a positive residual raises the coefficients of positive inputs.
            // A zero residual changes nothing.
            if (a < 0)
                coef[i] = static_cast<std::int16_t>(coef[i] + adapt[i]);
            if (a > 0)
                coef[i] = static_cast<std::int16_t>(coef[i] - adapt[i]);
        }
        // Adds half a unit before the shift to round: with shift 11, d = 3000 gives (3000 + 1024)
        // >> 11 = 1.
        const i32 o = W(static_cast<std::int64_t>(a) + (W(d + (1ULL << (m_shift - 1))) >> m_shift));
        // Only the history is clamped to 16 bits; the caller still gets the full value, so 40000
        // is returned but remembered as 32767. The push may move the buffer, so `in` must not be
        // used after it.
        m_in.push_back(static_cast<std::int16_t>(o > 32767 ? 32767 : o < -32768 ? -32768 : o));
        const std::int64_t mag = o < 0 ? -static_cast<std::int64_t>(o) : o;
        int m = 0;
        if (m_version >= 3980) {
            // The step depends on the average before this sample. With A = 160, a magnitude of 500
            // gives 32, 300 gives 16 (above 213) and 100 gives 8.
            const std::int64_t A = m_average;
            if (mag > 3 * A)
                m = 32;
            else if (mag > 4 * A / 3)
                m = 16;
            else if (mag > 0)
                m = 8;
            // Moves a sixteenth of the way, cut towards zero: from 160 with magnitude 500 it goes
            // to 181, and a gap below 16 leaves it unchanged.
            m_average = W(A + (mag - A) / 16);
        } else {
            m = mag > 0 ? 4 : 0;
        }
        m_adapt.push_back(static_cast<std::int16_t>(o > 0 ? -m : m));
        // Older steps fade as they age: under the newer rule a 32 is halved to 16, 8 and then 4
        // when it is 1, 2 and 8 entries old. The smallest order here is 16, so k - 8 is valid from
        // the first sample.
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

// Decoder state of one channel: the filters, then the adaptive stage, then the integrator. Level
// 1000 adds no filters, so the residual reaches the stage directly.
class Predictor {
public:
    Predictor(int level, int version) : m_version(version) {
        // Level 5000 uses the newer adaptation rule even for files older than 3980.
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
    // Called for every frame, so that no frame depends on another. The start coefficients must
    // match those of the encoder, or the two sides drift apart from the first samples on.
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
            // The newest output counts as a value, the older ones as differences: a history of 10,
            // 7, 5, 5 gives 10, 3, 2, 0.
            const i32 t[4] = {h1, W(0LL + h1 - h2), W(0LL + h2 - h3), W(0LL + h3 - h4)};
            // Unsigned products wrap without undefined behaviour. With h1 = 100, zeros before it
            // and the start coefficients, p = 360 * 100 + 317 * 100 = 67700, and the shift by 9
            // makes it 132.
            u32 p = 0;
            for (int i = 0; i < 4; ++i) p += static_cast<u32>(m_coef[i]) * static_cast<u32>(t[i]);
            const i32 s = W(static_cast<std::int64_t>(a) + (static_cast<i32>(p) >> 9));
            m_hist.push_back(s);
            for (int i = 0; i < 4; ++i) {
                // A zero term counts as positive in this branch, unlike in the one for 3950 on.
                const int dir = t[i] >= 0 ? 1 : -1;
                if (a > 0)
                    m_coef[i] = W(0LL + m_coef[i] + dir);
                if (a < 0)
                    m_coef[i] = W(0LL + m_coef[i] - dir);
            }
            // The integrator adds back 31/32 of the last output: after 1000, a stage value of 10
            // gives 968 + 10 = 978.
            const i32 out = W(0LL + s + (W(31LL * m_lastOut) >> 5));
            m_lastOut = out;
            return out;
        }
        // Stage outputs and filtered cross values as plain sequences.
        const std::size_t n = m_hist.size();
        // m_lastStage always equals the newest entry of m_hist, as both are zeroed and updated
        // together.
        const i32 s1 = m_lastStage, s2 = m_hist[n - 2], s3 = m_hist[n - 3], s4 = m_hist[n - 4];
        const i32 A[4] = {s1, W(0LL + s1 - s2), W(0LL + s2 - s3), W(0LL + s3 - s4)};
        // Takes the decayed previous value off the cross input, the reverse of the integrator, so
        // m_lastCross may be replaced only after this line.
        const i32 f0 = W(0LL + c - (W(31LL * m_lastCross) >> 5));
        m_lastCross = c;
        const std::size_t m = m_histB.size();
        const i32 B[5] = {
            f0, W(0LL + f0 - m_histB[m - 1]), W(0LL + m_histB[m - 1] - m_histB[m - 2]),
            W(0LL + m_histB[m - 2] - m_histB[m - 3]), W(0LL + m_histB[m - 3] - m_histB[m - 4])};
        u32 pA = 0, pB = 0;
        for (int i = 0; i < 4; ++i) pA += static_cast<u32>(m_coef[i]) * static_cast<u32>(A[i]);
        for (int i = 0; i < 5; ++i) pB += static_cast<u32>(m_coefB[i]) * static_cast<u32>(B[i]);
        // The cross sum is halved before it is added: pA = 2048 and pB = 1024 give (2048 + 512) >>
        // 10 = 2.
        const i32 s = W(static_cast<std::int64_t>(a) +
                        (W(0LL + static_cast<i32>(pA) + (static_cast<i32>(pB) >> 1)) >> 10));
        auto sgn = [](i32 v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
        // The terms were fixed before the prediction, so each coefficient moves by the sign of
        // what it just multiplied; a zero term leaves it alone.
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
        // Stores the filtered cross value, not c itself, since the next call takes differences
        // against it.
        m_histB.push_back(f0);
        return m_lastOut;
    }

private:
    int m_version;
    std::vector<Nn> m_filters;
    std::vector<i32> m_hist, m_histB, m_coef, m_coefB;
    i32 m_lastOut = 0, m_lastCross = 0, m_lastStage = 0;
};

// Reflected CRC-32, one bit at a time. The starting value and the final inversion are left to
// DecodeFrames.
u32 CrcByte(u32 crc, std::uint8_t b) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc & 1U) ? (crc >> 1) ^ 0xEDB88320U : crc >> 1;
    return crc;
}

// Writes the low byte first and feeds the checksum the same bytes in the same order.
void Put(std::vector<std::uint8_t>& out, u32& crc, i32 v, int bits) {
    for (int k = 0; k < bits / 8; ++k) {
        const auto b = static_cast<std::uint8_t>(static_cast<u32>(v) >> (8 * k));
        out.push_back(b);
        crc = CrcByte(crc, b);
    }
}

}  // namespace

// A checksum mismatch only makes the result false and decoding goes on, while a wrong position or
// an unreadable code value throws. Samples are appended to `pcm`, including those of failed
// frames.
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
        // The top bit says that a flags word follows; the other 31 bits are the checksum.
        u32 stored = bits.read(32);
        u32 flags = 0;
        if (stored & 0x80000000U)
            flags = bits.read(32);
        stored &= 0x7FFFFFFFU;
        px.restart();
        py.restart();
        // 16384 is the lowest sum that belongs to scale 10, so the pair starts consistent; from
        // 3990 it means a first pivot of 512.
        u32 sx = 10, sumx = 16384, sy = 10, sumy = 16384;
        bits.startFrame();
        u32 crc = 0xFFFFFFFFU;
        i32 lastX = 0;
        for (i32 b = 0; b < blocks; ++b) {
            i32 X = 0, Y = 0;
            if (st.channels == 2) {
                if ((flags & 3U) == 3U) {
                } else if (flags & 4U) {
                    // Only X is coded here. Y stays 0, so both output channels come out equal.
                    X = px.reconstruct(bits.residual(sx, sumx), 0);
                } else if (st.version >= 3950) {
                    // Y's residual comes first in the stream. Y is predicted from the X of the
                    // previous block and X from the Y just decoded, so these four lines cannot be
                    // reordered.
                    const i32 y = bits.residual(sy, sumy);
                    const i32 x = bits.residual(sx, sumx);
                    Y = py.reconstruct(y, lastX);
                    X = px.reconstruct(x, Y);
                    lastX = X;
                } else {
                    X = px.reconstruct(bits.residual(sx, sumx), 0);
                    Y = py.reconstruct(bits.residual(sy, sumy), 0);
                }
                // The halving cuts towards zero, unlike a shift: X = 100 and Y = 5 give 98 and
                // 103, Y = -5 gives 102 and 97.
                const i32 p = W(0LL + X - Y / 2);
                const i32 q = W(0LL + p + Y);
                // WAV stores 8-bit samples unsigned, with silence at 128.
                Put(pcm, crc, st.bits == 8 ? p + 128 : p, st.bits);
                Put(pcm, crc, st.bits == 8 ? q + 128 : q, st.bits);
            } else {
                if ((flags & 1U) == 0)
                    X = px.reconstruct(bits.residual(sx, sumx), 0);
                Put(pcm, crc, st.bits == 8 ? X + 128 : X, st.bits);
            }
        }
        // Settles the reader's position at the end of the frame, which the position checks here
        // and at the top of the loop rely on.
        bits.finishFrame();
        // The stored checksum is the final CRC without its lowest bit, hence the shift after the
        // inversion.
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
