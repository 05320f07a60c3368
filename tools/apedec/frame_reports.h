// Decoding a decoder's whole block range frame by frame through the public interface, so that
// a failed check is pinned to its frame. The decode and verify commands share it; what
// happens to the PCM is the caller's business.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "quillfen/ape.h"

namespace apedec {

struct FrameReport {
    std::int32_t index;       // frame of the file
    std::int64_t firstBlock;  // counted from the start of the decoder's range
    std::int64_t blocks;      // blocks of the frame inside the range
    bool ok;
    bool wide;  // passed as decoded with the stage predictor's 64-bit sums
};

struct WalkResult {
    std::vector<FrameReport> frames;
    std::int64_t blocks = 0;
    std::int32_t failedFrames = 0;
    // Not QAPE_OK when decoding stopped before the range end.
    qape_error error = QAPE_OK;
    bool sinkFailed = false;
};

// Receives each decoded piece; returns false to stop (a write failed).
using PcmSink = std::function<bool(const unsigned char* data, std::size_t bytes)>;
// Told the blocks done and the blocks in the range after each piece.
using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

// Blocks per call: large enough to be fast, small enough for a modest buffer.
constexpr std::int64_t kPieceBlocks = 16384;

// Decodes the range of `decoder` from where it stands (its start) on one thread.
WalkResult DecodeRange(qape_decoder* decoder, const PcmSink& sink, const Progress& progress);

// Adds the outcome of one piece to `result`: a new report when the piece starts a frame, a
// failed check marked; false (with result.error set) when the decoder delivered nothing.
bool AddPiece(WalkResult& result, const qape_frame& frame, qape_error code);
// Counts the failed frames once the walk is over.
void CountFailures(WalkResult& result);

// "K of F frames failed (frames i, j, ...)" or "F frames"; shared wording of the summaries.
std::string DescribeFrames(const WalkResult& result);

}  // namespace apedec
