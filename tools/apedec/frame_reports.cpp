// Frame-by-frame decoding of a decoder's range for the command-line tools: each call of
// qape_decode_frame ends at a frame boundary and says which frame it was and whether it passed.
#include "tools/apedec/frame_reports.h"

#include <algorithm>

namespace apedec {

// Only the last report is compared, so the pieces of a frame must arrive one after another. Two
// pieces of frame 7 with 16384 and 4000 blocks give one report of 20384 blocks.
bool AddPiece(WalkResult& result, const qape_frame& frame, qape_error code) {
    if (result.frames.empty() || result.frames.back().index != frame.index)
        result.frames.push_back({frame.index, frame.first_block, 0, true, false});
    FrameReport& report = result.frames.back();
    // A failed check alone does not stop the walk: if blocks came with it, they are counted and
    // the caller carries on.
    if (code == QAPE_ERROR_FRAME)
        report.ok = false;
    if (frame.wide != 0)
        report.wide = true;
    if (frame.blocks <= 0) {
        // An empty piece ends the walk even when the code says QAPE_OK, so a general failure
        // stands in and `error` is never left looking like success.
        result.error = code != QAPE_OK ? code : QAPE_ERROR_FAILED;
        report.ok = false;
        return false;
    }
    report.blocks += frame.blocks;
    result.blocks += frame.blocks;
    return true;
}

// Starts from zero, so calling it again after more pieces gives the right count and not a doubled
// one.
void CountFailures(WalkResult& result) {
    result.failedFrames = 0;
    for (const auto& f : result.frames)
        if (!f.ok)
            ++result.failedFrames;
}

// Each piece passes through AddPiece() first and then the sink, so the block count includes a
// piece that the sink refused. The failures are counted on every way out of the loop.
WalkResult DecodeRange(qape_decoder* decoder, const PcmSink& sink, const Progress& progress) {
    WalkResult result;
    qape_format format{};
    qape_facts facts{};
    if (qape_get_format(decoder, &format) != QAPE_OK ||
        qape_get_facts(decoder, &facts) != QAPE_OK) {
        result.error = QAPE_ERROR_ARGUMENT;
        return result;
    }
    // A negative total becomes 0: the loop does not run and the result has no frames and no error.
    const std::int64_t total = std::max<std::int64_t>(facts.total_blocks, 0);
    std::vector<unsigned char> buffer(static_cast<std::size_t>(kPieceBlocks * format.block_align));
    while (result.blocks < total) {
        qape_frame frame{};
        const qape_error code = qape_decode_frame(decoder, buffer.data(), buffer.size(), &frame);
        if (!AddPiece(result, frame, code))
            break;
        const auto bytes =
            static_cast<std::size_t>(frame.blocks) * static_cast<std::size_t>(format.block_align);
        if (!sink(buffer.data(), bytes)) {
            result.sinkFailed = true;
            break;
        }
        if (progress)
            progress(result.blocks, total);
    }
    CountFailures(result);
    return result;
}

std::string DescribeFrames(const WalkResult& result) {
    const std::size_t count = result.frames.size();
    // Relies on failedFrames being filled in already. With frames 3 and 7 of 12 failed, the text
    // is "2 of 12 frames failed (frames 3, 7)".
    if (result.failedFrames == 0)
        return std::to_string(count) + " frames";
    std::string text = std::to_string(result.failedFrames) + " of " + std::to_string(count) +
                       " frames failed (frames ";
    bool first = true;
    for (const auto& f : result.frames) {
        if (f.ok)
            continue;
        if (!first)
            text += ", ";
        text += std::to_string(f.index);
        first = false;
    }
    return text + ")";
}

}  // namespace apedec
