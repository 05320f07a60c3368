// Building the frame core and decoding the channel segments of one frame. Every segment is
// decoded straight into its channel array and its prediction reversed there in place; the
// arrays have 16 values of slack beyond a frame.
#include "codec/legacy/legacy_frame_core.h"

#include <algorithm>
#include <new>

#include "codec/legacy/legacy_bit_reader.h"

namespace ape {

namespace {

constexpr std::uint32_t kSilentBits = 0x3;  // stereo: both bits; mono: bit 0 alone suffices
constexpr std::uint32_t kOnlyXCoded = 0x4;

bool IsLegacyLevel(std::int32_t level) {
    return level == 1000 || level == 2000 || level == 3000 || level == 4000;
}

}  // namespace

CodecError LegacyFrameCore::open(const FileFacts& facts) {
    bitReader.reset();
    predictorX.reset();
    predictorY.reset();
    x.clear();
    y.clear();
    if (facts.version >= 3930 || !IsLegacyLevel(facts.compressionLevel) ||
        facts.blocksPerFrame <= 0)
        return ErrorGeneral;
    version = facts.version;
    level = facts.compressionLevel;
    channels = facts.channels;
    bitReader.reset(createBitReader(facts.stream, version, facts.blocksPerFrame));
    predictorX.reset(createLegacyPredictor(level, version));
    predictorY.reset(createLegacyPredictor(level, version));
    if (!bitReader || !predictorX || !predictorY)
        return ErrorMemory;
    try {
        const auto size = static_cast<std::size_t>(facts.blocksPerFrame) + 16;
        x.resize(size);
        y.resize(size);
    } catch (const std::bad_alloc&) {
        return ErrorMemory;
    }
    return ErrorSuccess;
}

bool LegacyFrameCore::decodeChannels(std::int32_t n, std::uint32_t specialWord,
                                     std::int32_t frameBytes) {
    if (n < 0 || static_cast<std::size_t>(n) > x.size())
        return false;
    const auto zero = [n](std::vector<std::int32_t>& values) {
        std::fill(values.begin(), values.begin() + n, 0);
    };
    if (channels == 2) {
        if ((specialWord & kSilentBits) == kSilentBits) {
            zero(x);
            zero(y);
            return true;
        }
        if (!decodeChannel(x.data(), n, frameBytes, *predictorX))
            return false;
        if ((specialWord & kOnlyXCoded) != 0) {
            zero(y);
            return true;
        }
        return decodeChannel(y.data(), n, frameBytes, *predictorY);
    }
    if ((specialWord & 0x1) != 0) {
        zero(x);
        return true;
    }
    return decodeChannel(x.data(), n, frameBytes, *predictorX);
}

bool LegacyFrameCore::decodeChannel(std::int32_t* output, std::int32_t n, std::int32_t frameBytes,
                                    LegacyPredictor& predictor) {
    BitReader& in = *bitReader;
    if (level == 4000 && version < 3800) {
        LegacyOffsets offsets;
        readOffsets(offsets);
        in.decodeArray(output, n, frameBytes);
        predictor.reconstructLevel4000(output, n, &offsets);
    } else if (level == 4000) {
        in.decodeArray(output, n, frameBytes);
        predictor.reconstructLevel4000(output, n, nullptr);
    } else {
        in.decodeArray(output, n, frameBytes);
        predictor.reconstruct(output, n);
    }
    return !in.failed();
}

// A count field c, then c + 1 pairs of raw fields, the first of each pair an offset B, the
// second an offset A. The fields narrowed with the versions: 4 and 6 bits below 3320, 3 and 5
// up to 3599, 3 and 6 up to 3799.
void LegacyFrameCore::readOffsets(LegacyOffsets& offsets) {
    const std::int32_t countBits = version < 3320 ? 4 : 3;
    const std::int32_t fieldBits = (version >= 3320 && version < 3600) ? 5 : 6;
    BitReader& in = *bitReader;
    offsets.count = static_cast<std::int32_t>(in.decodeRaw(2, countBits, 0));
    for (std::int32_t j = 0; j <= offsets.count; ++j) {
        offsets.offsetsB[j] = static_cast<std::int32_t>(in.decodeRaw(2, fieldBits, 0));
        offsets.offsetsA[j] = static_cast<std::int32_t>(in.decodeRaw(2, fieldBits, 0));
    }
}

}  // namespace ape
