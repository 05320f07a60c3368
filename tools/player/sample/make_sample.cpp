// apeplay_sample: writes the player's bundled sample, a few seconds of music-like stereo
// sound at 44100 Hz, as a PCM WAV file; apewrite codes it (see CMakeLists.txt).
// Exit codes: 0 written, 1 the file cannot be written, 2 bad usage.
#include <cstdio>
#include <cstring>
#include <exception>

#include "writer/lib/signal_generator.h"
#include "writer/lib/wav_file.h"

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts(
            "apeplay_sample OUT.wav - write 6 seconds of music-like 16-bit stereo sound\n"
            "exit codes: 0 written, 1 cannot write, 2 bad usage");
        return 0;
    }
    if (argc != 2) {
        std::fputs("usage: apeplay_sample OUT.wav  (apeplay_sample --help for more)\n", stderr);
        return 2;
    }
    constexpr int kRate = 44100;
    try {
        const fixture::Bytes pcm =
            fixture::GeneratePcm(fixture::Signal::Music, 2, 16, 6 * kRate, 2024, kRate);
        const fixture::Bytes wav = fixture::BuildWav(2, 16, kRate, pcm);
        std::FILE* out = std::fopen(argv[1], "wb");
        if (out == nullptr) {
            std::fprintf(stderr, "apeplay_sample: cannot write %s\n", argv[1]);
            return 1;
        }
        const bool ok = std::fwrite(wav.data(), 1, wav.size(), out) == wav.size();
        if (std::fclose(out) != 0 || !ok) {
            std::fprintf(stderr, "apeplay_sample: cannot write %s\n", argv[1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "apeplay_sample: %s\n", e.what());
        return 1;
    }
    return 0;
}
