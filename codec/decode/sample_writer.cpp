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

void SampleWriter::storeOther(std::int32_t x, std::int32_t y, const WaveFormatEx& format,
                              unsigned char* output) {
    if (format.nChannels == 2) {
        const std::int32_t half = y / 2;
        switch (format.wBitsPerSample) {
            case 8: {
                const std::uint32_t first = static_cast<std::uint32_t>(Sub32(x, half)) + 128U;
                output[0] = static_cast<unsigned char>(first);
                output[1] =
                    static_cast<unsigned char>((first & 255U) + static_cast<std::uint32_t>(y));
                break;
            }
            case 24: {
                const std::int32_t p = Sub32(x, half);
                const std::uint32_t a = To24(p);
                const std::uint32_t b = To24(Add32(p, y));
                output[0] = static_cast<unsigned char>(a);
                output[1] = static_cast<unsigned char>(a >> 8);
                output[2] = static_cast<unsigned char>(a >> 16);
                output[3] = static_cast<unsigned char>(b);
                output[4] = static_cast<unsigned char>(b >> 8);
                output[5] = static_cast<unsigned char>(b >> 16);
                break;
            }
            default:
                break;
        }
    } else if (format.nChannels == 1) {
        const auto v = static_cast<std::uint32_t>(x);
        switch (format.wBitsPerSample) {
            case 8:
                output[0] = static_cast<unsigned char>(v + 128U);
                break;
            case 16:
                output[0] = static_cast<unsigned char>(v);
                output[1] = static_cast<unsigned char>(v >> 8);
                break;
            case 24: {
                const std::uint32_t a = To24(x);
                output[0] = static_cast<unsigned char>(a);
                output[1] = static_cast<unsigned char>(a >> 8);
                output[2] = static_cast<unsigned char>(a >> 16);
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace ape
