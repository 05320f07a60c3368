// The frame-bounded piece of decoding: the frame of a range position, the blocks left in it,
// and one call of the decoder cut to fit. Looping over pieces is the caller's.
#include "codec/decode/frame_walk.h"

#include <algorithm>

namespace ape {

std::int32_t FrameLayout::frameOf(std::int64_t position) const {
    return static_cast<std::int32_t>((rangeStart + position) / blocksPerFrame);
}

std::int64_t FrameLayout::blocksToFrameEnd(std::int64_t position) const {
    if (position >= rangeBlocks)
        return 0;
    const std::int64_t absolute = rangeStart + position;
    const std::int64_t frameEnd = (absolute / blocksPerFrame + 1) * blocksPerFrame;
    return std::min(frameEnd, rangeStart + rangeBlocks) - absolute;
}

FramePiece DecodeFramePiece(Decoder& decoder, const FrameLayout& layout, std::int64_t position,
                            unsigned char* buffer, std::int32_t maxBlocks) {
    FramePiece piece;
    piece.frame = layout.frameOf(position);
    const std::int64_t want = std::min<std::int64_t>(layout.blocksToFrameEnd(position), maxBlocks);
    if (want <= 0)
        return piece;
    std::int32_t got = 0;
    piece.code = decoder.DecodeBlocks(buffer, static_cast<std::int32_t>(want), &got);
    piece.blocks = std::clamp<std::int32_t>(got, 0, static_cast<std::int32_t>(want));
    piece.wide = piece.passed() && decoder.frameNeededWide();
    return piece;
}

}  // namespace ape
