// Writing a legacy frame's PCM bytes, format by format over the whole frame, with the CRC fed
// a byte at a time in output order; and the magnitude checksum. The 24-bit forms are those of
// the current sample writer, which writes them here.
#include "codec/legacy/legacy_sample_writer.h"

#include "codec/decode/crc32.h"
#include "codec/decode/sample_writer.h"
#include "codec/decode/wrap_arith.h"

namespace ape {

namespace {

void Put(unsigned char*& output, std::uint32_t value, std::uint32_t& crc) {
    const auto byte = static_cast<std::uint8_t>(value & 255U);
    *output++ = byte;
    crc = Crc32Update(crc, byte);
}

std::uint32_t Magnitude(std::int32_t v) {
    return v < 0 ? 0U - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
}

// The two output samples of a stereo block: y / 2 rounds toward zero.
std::int32_t First(std::int32_t x, std::int32_t y) {
    return Sub32(x, y / 2);
}

}  // namespace

std::uint32_t writeLegacyFrame(const std::int32_t* x, const std::int32_t* y, std::int32_t count,
                               const WaveFormatEx& format, unsigned char* output,
                               std::int32_t version) {
    std::uint32_t crc = 0xFFFFFFFFU;
    // 8-bit samples: unsigned with 128 as zero from 3831 on, the plain low byte before.
    const std::uint32_t zero8 = version > 3830 ? 128U : 0U;
    const SampleWriter writer;
    if (format.nChannels == 2 && y != nullptr) {
        switch (format.wBitsPerSample) {
            case 16:
                for (std::int32_t i = 0; i < count; ++i) {
                    const auto p = static_cast<std::uint32_t>(First(x[i], y[i]));
                    const std::uint32_t q = p + static_cast<std::uint32_t>(y[i]);
                    Put(output, p, crc);
                    Put(output, p >> 8, crc);
                    Put(output, q, crc);
                    Put(output, q >> 8, crc);
                }
                break;
            case 8:
                for (std::int32_t i = 0; i < count; ++i) {
                    const std::uint32_t first =
                        (static_cast<std::uint32_t>(First(x[i], y[i])) + zero8) & 255U;
                    Put(output, first, crc);
                    Put(output, first + static_cast<std::uint32_t>(y[i]), crc);
                }
                break;
            case 24:
                for (std::int32_t i = 0; i < count; ++i, output += 6)
                    writer.writeBlock(x[i], y[i], format, output, crc);
                break;
            default:
                break;
        }
    } else if (format.nChannels == 1) {
        switch (format.wBitsPerSample) {
            case 8:
                for (std::int32_t i = 0; i < count; ++i)
                    Put(output, static_cast<std::uint32_t>(x[i]) + zero8, crc);
                break;
            case 24:
                for (std::int32_t i = 0; i < count; ++i, output += 3)
                    writer.writeBlock(x[i], 0, format, output, crc);
                break;
            default:
                for (std::int32_t i = 0; i < count; ++i) {
                    Put(output, static_cast<std::uint32_t>(x[i]), crc);
                    Put(output, static_cast<std::uint32_t>(x[i]) >> 8, crc);
                }
                break;
        }
    }
    return crc ^ 0xFFFFFFFFU;
}

std::uint32_t legacyChecksum(const std::int32_t* x, const std::int32_t* y, std::int32_t channels,
                             std::int32_t count) {
    std::uint32_t sum = 0;
    if (channels == 2 && y != nullptr) {
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t p = First(x[i], y[i]);
            sum += Magnitude(p) + Magnitude(Add32(p, y[i]));
        }
    } else {
        for (std::int32_t i = 0; i < count; ++i) sum += Magnitude(x[i]);
    }
    return sum;
}

}  // namespace ape
