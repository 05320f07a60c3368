// The frame core of legacy files: reads the coded values of each channel of a frame, one
// contiguous segment per channel, and reverses their prediction over the whole array. It owns
// the frame's bit reader, one predictor per channel and the two channel arrays; locating and
// checking frames is the frame reader's work.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/codec_types.h"
#include "codec/decode/bit_reader.h"
#include "codec/decode/decoder_range.h"
#include "codec/legacy/legacy_predictor.h"

namespace ape {

class LegacyFrameCore {
public:
    LegacyFrameCore() = default;
    LegacyFrameCore(const LegacyFrameCore&) = delete;
    LegacyFrameCore& operator=(const LegacyFrameCore&) = delete;

    // Builds the reader, the predictors and the arrays for the file: 0, 2000 when memory runs
    // out, or -1 for a version or compression level that no legacy chain serves.
    CodecError open(const FileFacts& facts);

    BitReader& reader() { return *bitReader; }
    const std::int32_t* channelX() const { return x.data(); }
    const std::int32_t* channelY() const { return y.data(); }

    // Fills the first n values of the channel arrays (both for stereo) as the frame's special
    // word says: a silent frame reads nothing, a stereo frame with bit 2 only X (Y is zero).
    // `frameBytes` is the frame's length in the file (0 or less when unknown). False when the
    // coded values could not be decoded.
    bool decodeChannels(std::int32_t n, std::uint32_t specialWord, std::int32_t frameBytes);
    // One channel's segment into `output`, prediction undone.
    bool decodeChannel(std::int32_t* output, std::int32_t n, std::int32_t frameBytes,
                       LegacyPredictor& predictor);

private:
    // Below 3800, a level-4000 segment starts with the offsets the encoder chose for it.
    void readOffsets(LegacyOffsets& offsets);

    std::int32_t version = 0;
    std::int32_t level = 0;
    std::int32_t channels = 0;
    std::unique_ptr<BitReader> bitReader;
    std::unique_ptr<LegacyPredictor> predictorX;
    std::unique_ptr<LegacyPredictor> predictorY;
    std::vector<std::int32_t> x;
    std::vector<std::int32_t> y;
};

}  // namespace ape
