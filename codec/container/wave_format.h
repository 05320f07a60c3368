// The description of decoded PCM: the WAVEFORMATEX record and the 44-byte RIFF/WAVE header.
#pragma once

#include <cstdint>

namespace ape {

// Byte-for-byte the Windows WAVEFORMATEX (18 bytes, packed).
#pragma pack(push, 1)
struct WaveFormatEx {
    std::uint16_t wFormatTag;
    std::uint16_t nChannels;
    std::uint32_t nSamplesPerSec;
    std::uint32_t nAvgBytesPerSec;
    std::uint16_t nBlockAlign;
    std::uint16_t wBitsPerSample;
    std::uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormatEx) == 18, "WaveFormatEx must match WAVEFORMATEX");

constexpr std::int32_t kWaveHeaderSize = 44;

std::int32_t FillWaveFormatEx(WaveFormatEx* format, std::int32_t sampleRate,
                              std::int32_t bitsPerSample, std::int32_t channels);
std::int32_t FillWaveHeader(unsigned char* header, std::int32_t dataBytes,
                            const WaveFormatEx* format, std::int32_t trailingBytes);

}  // namespace ape
