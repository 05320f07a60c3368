// Frame-by-frame decoding of a decoder's range for the command-line tools: pieces end at
// frame boundaries, so the −1 of DecodeBlocks tells which frame failed its check.
#include "tools/apedec/frame_walk.h"

#include <algorithm>

namespace apedec {

namespace {

// Blocks per call: large enough to be fast, small enough for a modest buffer.
constexpr std::int64_t PieceBlocks = 16384;

}  // namespace

// `rangeStart` is the file block at which the decoder's range begins. It is needed because frame
// boundaries are counted from the start of the file, while the decoder's total and `done` count
// from the start of the range.
WalkResult DecodeRange(ape::Decoder& decoder, std::int32_t rangeStart, const PcmSink& sink,
                       const Progress& progress) {
    WalkResult result;
    const std::int64_t total = std::max<std::int64_t>(decoder.Query(ape::DecodeTotalBlocks), 0);
    const std::int64_t blockAlign = decoder.Query(ape::BlockAlign);
    std::int64_t perFrame = decoder.Query(ape::BlocksPerFrame);
    // Treats the whole range as one frame's length and keeps the division below from dividing by
    // zero.
    if (perFrame <= 0)
        perFrame = std::max<std::int64_t>(total, 1);
    // The bounds keep the buffer between 16 KiB and 1 MiB.
    if (blockAlign <= 0 || blockAlign > 64) {
        result.error = ape::ErrorGeneral;
        return result;
    }
    std::vector<unsigned char> buffer(static_cast<std::size_t>(PieceBlocks * blockAlign));

    std::int64_t done = 0;
    while (done < total) {
        const std::int64_t absolute = rangeStart + done;
        const std::int64_t frame = absolute / perFrame;
        // With 73728 blocks per frame and a long range starting at 100000, the first block lies in
        // frame 1, which ends at 147456. The 47456 blocks up to there are asked for as 16384,
        // 16384 and 14688, and the next piece opens frame 2.
        const std::int64_t frameEnd = std::min((frame + 1) * perFrame, rangeStart + total);
        if (result.frames.empty() || result.frames.back().index != frame)
            result.frames.push_back({static_cast<std::int32_t>(frame), done, 0, true});
        FrameReport& report = result.frames.back();

        const std::int64_t want = std::min(frameEnd - absolute, PieceBlocks);
        std::int32_t got = 0;
        const ape::CodecError code =
            decoder.DecodeBlocks(buffer.data(), static_cast<std::int32_t>(want), &got);
        // Marks the frame but goes on if blocks were delivered, so one bad frame does not hide the
        // state of those after it.
        if (code == ape::ErrorGeneral)
            report.ok = false;
        // Without this exit a call that delivers nothing would repeat forever, since `done` would
        // not move.
        if (got <= 0) {
            result.error = code != ape::ErrorSuccess ? code : ape::ErrorGeneral;
            report.ok = false;
            break;
        }
        report.blocks += got;
        done += got;
        // The piece is already counted when the sink sees it, so `blocks` includes one that the
        // sink refused.
        if (!sink(buffer.data(), static_cast<std::size_t>(got * blockAlign))) {
            result.sinkFailed = true;
            break;
        }
        if (progress)
            progress(done, total);
    }
    result.blocks = done;
    for (const auto& f : result.frames)
        if (!f.ok)
            ++result.failedFrames;
    return result;
}

std::string DescribeFrames(const WalkResult& result) {
    const std::size_t count = result.frames.size();
    // DecodeRange() has counted the failures by now, so the list below is built only when it will
    // name at least one frame.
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
