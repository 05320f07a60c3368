// Turns one block's channel values into interleaved little-endian PCM bytes: undoes the
// stereo decorrelation, converts to 8, 16 or 24 bits and feeds every byte to the frame CRC.
// Where the block goes and what a refused block means is the frame decoder's concern.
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
        if (format.nChannels == 2 && format.wBitsPerSample == 16) {
            // y / 2 rounds toward zero; the first channel is x - y/2, the second that plus y.
            const std::int64_t p = static_cast<std::int64_t>(x) - y / 2;
            const std::int64_t q = p + y;
            if (p < -32768 || p > 32767 || q < -32768 || q > 32767)
                return false;
            put(output, 0, static_cast<std::uint32_t>(p), crc);
            put(output, 1, static_cast<std::uint32_t>(p) >> 8, crc);
            put(output, 2, static_cast<std::uint32_t>(q), crc);
            put(output, 3, static_cast<std::uint32_t>(q) >> 8, crc);
            return true;
        }
        writeOther(x, y, format, output, crc);
        return true;
    }

private:
    static void put(unsigned char* output, int index, std::uint32_t value, std::uint32_t& crc) {
        const auto byte = static_cast<std::uint8_t>(value & 255U);
        output[index] = byte;
        crc = Crc32Update(crc, byte);
    }
    // Mono, 8-bit and 24-bit output.
    static void writeOther(std::int32_t x, std::int32_t y, const WaveFormatEx& format,
                           unsigned char* output, std::uint32_t& crc);
};

}  // namespace ape
