// Decoding a decoder's whole block range piece by piece, without ever crossing a frame
// boundary inside one call, so that a failed check is pinned to its frame. The decode and
// verify commands share it; what happens to the PCM is the caller's business.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codec/codec_types.h"
#include "codec/decode/decoder.h"

namespace apedec {

struct FrameReport {
    std::int32_t index;       // frame of the file
    std::int64_t firstBlock;  // counted from the start of the decoder's range
    std::int64_t blocks;      // blocks of the frame inside the range
    bool ok;
};

struct WalkResult {
    std::vector<FrameReport> frames;
    std::int64_t blocks = 0;
    std::int32_t failedFrames = 0;
    // Not 0 when decoding stopped before the range end (the code of the decoder).
    ape::CodecError error = ape::ErrorSuccess;
    bool sinkFailed = false;
};

// Receives each decoded piece; returns false to stop (a write failed).
using PcmSink = std::function<bool(const unsigned char* data, std::size_t bytes)>;
// Told the blocks done and the blocks in the range after each piece.
using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

WalkResult DecodeRange(ape::Decoder& decoder, std::int32_t rangeStart, const PcmSink& sink,
                       const Progress& progress);

// "K of F frames failed (frames i, j, ...)" or "F frames"; shared wording of the summaries.
std::string DescribeFrames(const WalkResult& result);

}  // namespace apedec
