// The WAV output of apedec's own files and the opening of output files by UTF-8 name. The
// PCM is written as it comes: the header's sizes are known before the first block. Builds
// without a FLAC encoder say so here.
#include "tools/apedec/audio_output.h"

#include <cstring>

namespace apedec {
namespace {

void Put32(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

void Put16(unsigned char* at, std::uint32_t value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

class WavOutput final : public AudioOutput {
public:
    ~WavOutput() override {
        if (out != nullptr)
            std::fclose(out);
    }
    bool begin(const std::filesystem::path& path, const qape_format& format, std::int64_t blocks,
               const OutputMeta&, std::string* why) override {
        dataBytes = blocks * format.block_align;
        // A RIFF file's sizes are 32 bits: 4 GiB less the header is the most it can hold.
        if (dataBytes < 0 || dataBytes > 0xFFFFFFFFLL - 44) {
            *why = "too long for a WAV file";
            return false;
        }
        out = OpenForWriting(path);
        if (out == nullptr) {
            *why = "cannot be written";
            return false;
        }
        unsigned char header[44];
        std::memcpy(header, "RIFF", 4);
        Put32(header + 4, static_cast<std::uint32_t>(36 + dataBytes + (dataBytes & 1)));
        std::memcpy(header + 8, "WAVEfmt ", 8);
        Put32(header + 16, 16);
        Put16(header + 20, 1);  // integer PCM
        Put16(header + 22, static_cast<std::uint32_t>(format.channels));
        Put32(header + 24, static_cast<std::uint32_t>(format.sample_rate));
        Put32(header + 28, static_cast<std::uint32_t>(format.sample_rate * format.block_align));
        Put16(header + 32, static_cast<std::uint32_t>(format.block_align));
        Put16(header + 34, static_cast<std::uint32_t>(format.bits_per_sample));
        std::memcpy(header + 36, "data", 4);
        Put32(header + 40, static_cast<std::uint32_t>(dataBytes));
        return std::fwrite(header, 1, sizeof header, out) == sizeof header;
    }
    bool write(const unsigned char* pcm, std::size_t bytes) override {
        return std::fwrite(pcm, 1, bytes, out) == bytes;
    }
    bool finish(std::string*) override { return (dataBytes & 1) == 0 || std::fputc(0, out) == 0; }

private:
    std::FILE* out = nullptr;
    std::int64_t dataBytes = 0;
};

}  // namespace

std::unique_ptr<AudioOutput> MakeWavOutput() {
    return std::unique_ptr<AudioOutput>(new WavOutput);
}

std::FILE* OpenForWriting(const std::filesystem::path& path, bool readBack) {
#ifdef _WIN32
    return _wfopen(path.c_str(), readBack ? L"w+b" : L"wb");
#else
    return std::fopen(path.c_str(), readBack ? "w+b" : "wb");
#endif
}

#ifndef APE_HAVE_FLAC
std::unique_ptr<AudioOutput> MakeFlacOutput(int, std::string* why) {
    *why = "FLAC output is not in this build";
    return nullptr;
}
#endif

}  // namespace apedec
