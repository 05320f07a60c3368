// Seeded test signals. A small linear congruential generator keeps them identical on every
// machine; sines use double precision and are rounded, which is exact enough for tests since
// only the written bytes matter.
#include "writer/lib/signal_generator.h"

#include <cmath>

namespace fixture {
namespace {

// Fills an interleaved PCM buffer one block at a time, and within a block one channel at a time,
// from a chosen signal and a seed. Each call creates its own generator and consumes its draws in a
// fixed order: the frequencies and the square period first, then the noise samples. Equal
// arguments therefore give equal bytes, and adding or moving a draw changes everything drawn after
// it. Samples are computed as signed integers, clamped to the bit depth and then packed.
class Random {
public:
    // The product wraps in 32 bits before it is widened, so seed 0 starts from state 1.
    explicit Random(std::uint32_t seed) : m_state(seed * 2654435761U + 1U) {}
    std::uint32_t next() {
        // Unsigned overflow supplies the modulus of 2^64. The upper half is returned because the
        // low bits of such a generator repeat after short periods.
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(m_state >> 32);
    }
    // Uniform in [lo, hi].
    std::int32_t range(std::int32_t lo, std::int32_t hi) {
        // Widening before the subtraction keeps the full 32-bit range from overflowing; range(0,
        // 40) has a span of 41.
        const std::uint64_t span =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo) + 1;
        return static_cast<std::int32_t>(lo + static_cast<std::int64_t>(next() % span));
    }
    // Dividing by 2^32 gives values from 0 up to, but not including, 1.
    double unit() { return next() / 4294967296.0; }

private:
    std::uint64_t m_state;
};

}  // namespace

const char* SignalName(Signal signal) {
    switch (signal) {
        case Signal::Silence:
            return "Silence";
        case Signal::QuietSine:
            return "QuietSine";
        case Signal::WhiteNoise:
            return "WhiteNoise";
        case Signal::SquareClip:
            return "SquareClip";
        case Signal::LeftEqualsRight:
            return "LeftEqualsRight";
        case Signal::OneChannelSilent:
            return "OneChannelSilent";
        case Signal::Music:
            return "Music";
        case Signal::BurstAfterSilence:
            return "BurstAfterSilence";
    }
    return "Unknown";
}

// Kept by hand: a new enumerator has to be added here and in SignalName.
std::vector<Signal> AllSignals() {
    return {Signal::Silence,    Signal::QuietSine,        Signal::WhiteNoise,
            Signal::SquareClip, Signal::LeftEqualsRight,  Signal::OneChannelSilent,
            Signal::Music,      Signal::BurstAfterSilence};
}

void PutSample(std::uint8_t* out, int bits, std::int32_t value) {
    // The conversion is modulo 2^32, so the shifts below pick out two's complement bytes: -2 at 16
    // bits is written as FE FF.
    const auto u = static_cast<std::uint32_t>(value);
    switch (bits) {
        case 8:
            // 8-bit WAV samples are unsigned around 128: -128 becomes 0 and 127 becomes 255.
            out[0] = static_cast<std::uint8_t>(u + 128U);
            break;
        case 16:
            out[0] = static_cast<std::uint8_t>(u);
            out[1] = static_cast<std::uint8_t>(u >> 8);
            break;
        // Every depth other than 8 and 16 writes three bytes, so `out` needs room for them.
        default:
            out[0] = static_cast<std::uint8_t>(u);
            out[1] = static_cast<std::uint8_t>(u >> 8);
            out[2] = static_cast<std::uint8_t>(u >> 16);
            break;
    }
}

std::vector<std::uint8_t> GeneratePcm(Signal signal, int channels, int bits, std::int64_t blocks,
                                      std::uint32_t seed, std::int32_t sampleRate) {
    const int bytes = bits / 8;
    // At 16 bits this gives 32767, and -32768 for the minimum.
    const std::int32_t maxValue = (1 << (bits - 1)) - 1;
    const std::int32_t minValue = -maxValue - 1;
    std::vector<std::uint8_t> pcm(static_cast<std::size_t>(blocks * channels * bytes));
    Random random(seed);
    const double kPi = 3.14159265358979323846;
    const double rate = sampleRate > 0 ? sampleRate : 44100;
    // Music: a few partials with slowly moving amplitudes and a decaying envelope per note.
    const double partials[4] = {220.0 + random.range(0, 40), 330.0 + random.range(0, 40),
                                440.0 + random.range(0, 40), 660.0 + random.range(0, 80)};
    const double quietFreq = 997.0 + random.range(0, 10);
    // Together with the five frequencies above, this makes six draws for every signal, so noise
    // starts with the seventh.
    const std::int64_t squarePeriod = 50 + random.range(0, 50);
    for (std::int64_t b = 0; b < blocks; ++b) {
        const double t = b / rate;
        for (int c = 0; c < channels; ++c) {
            std::int32_t v = 0;
            switch (signal) {
                case Signal::Silence:
                    v = 0;
                    break;
                case Signal::QuietSine:
                    // One percent of full scale: a peak near 328 at 16 bits, but only -1, 0 and 1
                    // at 8 bits.
                    v = static_cast<std::int32_t>(
                        std::lround(maxValue * 0.01 * std::sin(2 * kPi * quietFreq * t + c * 0.5)));
                    break;
                case Signal::WhiteNoise:
                    v = random.range(minValue, maxValue);
                    break;
                case Signal::BurstAfterSilence:
                    // Noise falls on blocks 768 to 1023 of each 1024; the silent blocks draw
                    // nothing from the generator.
                    v = b % 1024 >= 768 ? random.range(minValue, maxValue) : 0;
                    break;
                case Signal::SquareClip:
                    // The level flips every squarePeriod blocks, and channel 1 runs 7 blocks
                    // ahead. With a period of 50, channel 0 first goes low at block 50 and channel
                    // 1 at block 43.
                    v = ((b + c * 7) / squarePeriod) % 2 == 0 ? maxValue : minValue;
                    break;
                case Signal::LeftEqualsRight:
                // The tone does not depend on c, which is what makes the channels equal.
                case Signal::OneChannelSilent: {
                    if (signal == Signal::OneChannelSilent && c == 1) {
                        v = 0;
                        break;
                    }
                    const double s =
                        0.4 * std::sin(2 * kPi * 440.0 * t) + 0.1 * std::sin(2 * kPi * 1250.0 * t);
                    v = static_cast<std::int32_t>(std::lround(maxValue * s));
                    break;
                }
                case Signal::Music: {
                    const double note = std::fmod(t, 0.5);
                    // Each half-second note decays to about 0.14 of its start, under a slow swell
                    // between 0.2 and 1.
                    const double envelope = std::exp(-4.0 * note) * (0.6 + 0.4 * std::sin(t));
                    double s = 0;
                    for (int k = 0; k < 4; ++k)
                        s += std::sin(2 * kPi * partials[k] * t + c * 0.3 * (k + 1)) / (k + 1.5);
                    // The partial weights add up to about 1.58, so 0.45 keeps the peak near 0.71
                    // of full scale before the faint noise is added.
                    s = s * envelope * 0.45 + (random.unit() - 0.5) * 0.002;
                    v = static_cast<std::int32_t>(std::lround(maxValue * s));
                    break;
                }
            }
            // Packing drops the high bits, so a value past the limit would come out with the wrong
            // sign.
            if (v > maxValue)
                v = maxValue;
            if (v < minValue)
                v = minValue;
            PutSample(pcm.data() + (b * channels + c) * bytes, bits, v);
        }
    }
    return pcm;
}

}  // namespace fixture
