// PCM WAV files for the fixture writer: splitting a WAV file into the bytes before its
// audio, the whole blocks of audio and everything after them, and building WAV files (with
// optional extra chunks) for tests. Compression is left to the file writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<std::uint8_t>;

struct PcmAudio {
    int channels = 2;
    int bits = 16;
    std::int32_t sampleRate = 44100;
    Bytes header;    // every byte of the file before the first audio byte
    Bytes data;      // whole blocks only
    Bytes trailing;  // every byte after the last whole block (partial block, pad, chunks)
    int blockAlign() const { return channels * (bits / 8); }
    std::int64_t blocks() const {
        return blockAlign() > 0 ? static_cast<std::int64_t>(data.size()) / blockAlign() : 0;
    }
};

// Throws std::runtime_error with a short reason for anything but 8/16/24-bit mono/stereo PCM.
PcmAudio ParseWav(const Bytes& file);

struct WavLayout {
    Bytes chunksBeforeData;         // complete chunks placed between "fmt " and "data"
    Bytes chunksAfterData;          // complete chunks placed after the data chunk (and its pad)
    bool extensibleFormat = false;  // a 40-byte format chunk of the extensible kind
};

// A WAV file holding `data` (which need not be whole blocks; an odd length gets a pad byte).
Bytes BuildWav(int channels, int bits, std::int32_t sampleRate, const Bytes& data,
               const WavLayout& layout = {});

// A complete RIFF chunk (id, size, payload, pad byte when the size is odd).
Bytes Chunk(const std::string& id, const Bytes& payload);

}  // namespace fixture
