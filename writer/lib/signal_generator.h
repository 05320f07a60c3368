// Seeded test signals for the fixture writer, as interleaved PCM bytes in WAV byte order:
// silence, a quiet sine, full-scale noise, clipping squares, equal channels, one channel
// silent, a music-like mix of sines under an envelope, and full-scale bursts after silence.
// Files are left to the writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

enum class Signal {
    Silence,
    QuietSine,
    WhiteNoise,  // full scale: needs the escape symbol, at 24 bits more than 16 extra bits
    SquareClip,  // square wave between the lowest and the highest sample value
    LeftEqualsRight,
    OneChannelSilent,
    Music,
    // Silence with a burst of full-scale noise over the last quarter of every 1024 blocks:
    // the coder meets the loudest values while it is adapted to silence (the escape symbol,
    // from 3990 at 16 and 24 bits with overflows past 16 bits).
    BurstAfterSilence,
};

const char* SignalName(Signal signal);
std::vector<Signal> AllSignals();

std::vector<std::uint8_t> GeneratePcm(Signal signal, int channels, int bits, std::int64_t blocks,
                                      std::uint32_t seed, std::int32_t sampleRate = 44100);

// Packs one signed sample (8-bit centred on 0) into the PCM bytes at `out`.
void PutSample(std::uint8_t* out, int bits, std::int32_t value);

}  // namespace fixture
