// The PCM description: WAVEFORMATEX from rate, bits and channels, and the 44-byte
// RIFF/WAVE header for a given data size. The exported forms are the module's concern.
#include "codec/container/wave_format.h"

#include <cstring>

#include "codec/io/little_endian.h"

namespace ape {

// Works out block align and byte rate from the rate, bits and channels; the header writer copies
// both unchanged, so the record has to be filled first. Either function returns -1 on a null
// pointer before writing anything.
std::int32_t FillWaveFormatEx(WaveFormatEx* format, std::int32_t sampleRate,
                              std::int32_t bitsPerSample, std::int32_t channels) {
    if (format == nullptr)
        return -1;
    const auto bits = static_cast<std::uint16_t>(bitsPerSample);
    const auto count = static_cast<std::uint16_t>(channels);
    format->wFormatTag = 1;  // WAVE_FORMAT_PCM
    format->nChannels = count;
    format->nSamplesPerSec = static_cast<std::uint32_t>(sampleRate);
    format->wBitsPerSample = bits;
    format->cbSize = 0;
    format->nBlockAlign =
        static_cast<std::uint16_t>((bits >> 3) * static_cast<std::uint32_t>(count));
    // Uses the block align just stored: 16 bits and 2 channels give 4 bytes, and at 44100 Hz
    // 176400 bytes a second.
    format->nAvgBytesPerSec =
        static_cast<std::uint32_t>(format->nBlockAlign) * static_cast<std::uint32_t>(sampleRate);
    return 0;
}

// `header` needs room for kWaveHeaderSize bytes.
std::int32_t FillWaveHeader(unsigned char* header, std::int32_t dataBytes,
                            const WaveFormatEx* format, std::int32_t trailingBytes) {
    if (header == nullptr || format == nullptr)
        return -1;
    const auto data = static_cast<std::uint32_t>(dataBytes);
    std::memcpy(header, "RIFF", 4);
    // Counts what follows this field: 36 more header bytes, the data and the trailing bytes, so
    // 1000 and 20 give 1056.
    StoreLe32(header + 4, data + static_cast<std::uint32_t>(trailingBytes) + 36u);
    std::memcpy(header + 8, "WAVE", 4);
    std::memcpy(header + 12, "fmt ", 4);
    // The PCM format chunk is 16 bytes long because cbSize is left out.
    StoreLe32(header + 16, 16);
    StoreLe16(header + 20, format->wFormatTag);
    StoreLe16(header + 22, format->nChannels);
    StoreLe32(header + 24, format->nSamplesPerSec);
    StoreLe32(header + 28, format->nAvgBytesPerSec);
    StoreLe16(header + 32, format->nBlockAlign);
    StoreLe16(header + 34, format->wBitsPerSample);
    std::memcpy(header + 36, "data", 4);
    // Trailing bytes are excluded, so players do not take them for samples.
    StoreLe32(header + 40, data);
    return 0;
}

}  // namespace ape
