// Turns one block's channel values into interleaved little-endian PCM bytes: undoes the
// stereo decorrelation, converts to 8, 16 or 24 bits and feeds every byte to the frame CRC
// (or leaves the CRC to the caller, who can then check a whole run of blocks at once). Where
// the block goes and what a refused block means is the frame decoder's concern.
#pragma once

#include <cstdint>

#include "codec/container/wave_format.h"
#include "codec/decode/crc32.h"
#include "codec/decode/wrap_arith.h"

namespace ape {

class SampleWriter {
public:
    // Writes one block at output and feeds its bytes to crc; false (nothing written, crc
    // untouched) for a 16-bit stereo sample outside -32768..32767. Formats other than 1 or 2
    // channels of 8, 16 or 24 bits write nothing.
    bool writeBlock(std::int32_t x, std::int32_t y, const WaveFormatEx& format,
                    unsigned char* output, std::uint32_t& crc) const {
        if (!storeBlock(x, y, format, output))
            return false;
        for (std::int32_t i = 0, n = BlockBytes(format); i < n; ++i)
            crc = Crc32Update(crc, output[i]);
        return true;
    }

    // writeBlock without the CRC: the same bytes, the same refusal.
    bool storeBlock(std::int32_t x, std::int32_t y, const WaveFormatEx& format,
                    unsigned char* output) const {
        if (format.nChannels == 2 && format.wBitsPerSample == 16) {
            std::int16_t pair[2];
            if (!stereo16(x, y, pair))
                return false;
            const auto first = static_cast<std::uint16_t>(pair[0]);
            const auto second = static_cast<std::uint16_t>(pair[1]);
            output[0] = static_cast<unsigned char>(first);
            output[1] = static_cast<unsigned char>(first >> 8);
            output[2] = static_cast<unsigned char>(second);
            output[3] = static_cast<unsigned char>(second >> 8);
            return true;
        }
        storeOther(x, y, format, output);
        return true;
    }

    // The two samples of a 16-bit stereo block; false for samples outside -32768..32767.
    // A caller may collect many blocks' samples in a 16-bit array and copy it to the output
    // at once (on a little-endian machine its bytes are the output's).
    static bool stereo16(std::int32_t x, std::int32_t y, std::int16_t* pair) {
        // y / 2 rounds toward zero; the first channel is x - y/2, the second that plus y.
        const std::int64_t p = static_cast<std::int64_t>(x) - y / 2;
        const std::int64_t q = p + y;
        if (p < -32768 || p > 32767 || q < -32768 || q > 32767)
            return false;
        pair[0] = static_cast<std::int16_t>(p);
        pair[1] = static_cast<std::int16_t>(q);
        return true;
    }

    // The bytes that a block of `format` takes: 0 for the formats that write nothing.
    static std::int32_t BlockBytes(const WaveFormatEx& format) {
        const bool known = (format.nChannels == 1 || format.nChannels == 2) &&
                           (format.wBitsPerSample == 8 || format.wBitsPerSample == 16 ||
                            format.wBitsPerSample == 24);
        return known ? format.nChannels * (format.wBitsPerSample / 8) : 0;
    }

private:
    // Mono, 8-bit and 24-bit output.
    static void storeOther(std::int32_t x, std::int32_t y, const WaveFormatEx& format,
                           unsigned char* output);
};

}  // namespace ape
