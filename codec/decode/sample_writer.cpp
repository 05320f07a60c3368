// The less common output formats of the sample writer: mono, 8-bit and 24-bit blocks. The
// 16-bit stereo path, which most files take, is inline in the header.
#include "codec/decode/sample_writer.h"

namespace ape {

namespace {

// The 24-bit form: negative values are first mapped as (v + 2^23) | 2^23, which for values in
// range is their 24-bit two's complement; out-of-range values simply lose their high bits.
std::uint32_t To24(std::int32_t v) {
    if (v < 0)
        return (static_cast<std::uint32_t>(v) + 8388608U) | 8388608U;
    return static_cast<std::uint32_t>(v);
}

}  // namespace

void SampleWriter::writeOther(std::int32_t x, std::int32_t y, const WaveFormatEx& format,
                              unsigned char* output, std::uint32_t& crc) {
    if (format.nChannels == 2) {
        const std::int32_t half = y / 2;
        switch (format.wBitsPerSample) {
            case 8: {
                const std::uint32_t first = static_cast<std::uint32_t>(Sub32(x, half)) + 128U;
                put(output, 0, first, crc);
                put(output, 1, (first & 255U) + static_cast<std::uint32_t>(y), crc);
                break;
            }
            case 24: {
                const std::int32_t p = Sub32(x, half);
                const std::uint32_t a = To24(p);
                const std::uint32_t b = To24(Add32(p, y));
                put(output, 0, a, crc);
                put(output, 1, a >> 8, crc);
                put(output, 2, a >> 16, crc);
                put(output, 3, b, crc);
                put(output, 4, b >> 8, crc);
                put(output, 5, b >> 16, crc);
                break;
            }
            default:
                break;
        }
    } else if (format.nChannels == 1) {
        const auto v = static_cast<std::uint32_t>(x);
        switch (format.wBitsPerSample) {
            case 8:
                put(output, 0, v + 128U, crc);
                break;
            case 16:
                put(output, 0, v, crc);
                put(output, 1, v >> 8, crc);
                break;
            case 24: {
                const std::uint32_t a = To24(x);
                put(output, 0, a, crc);
                put(output, 1, a >> 8, crc);
                put(output, 2, a >> 16, crc);
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace ape
