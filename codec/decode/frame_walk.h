// The one walk over frames: a piece of decoding that never crosses the end of a frame, so that
// a failed check belongs to one frame, and that says which frame it was. The public interface,
// the command-line tool and the DirectShow pin all decode through it; what they do with the
// PCM and how they report a failure is their own.
#pragma once

#include <cstdint>

#include "codec/codec_types.h"
#include "codec/decode/decoder.h"

namespace ape {

// Where the frames lie in a decoder's range: frames count from the start of the file, the
// range's blocks from its first block.
struct FrameLayout {
    std::int64_t rangeStart = 0;      // the range's first block in the file
    std::int64_t rangeBlocks = 0;     // blocks in the range
    std::int32_t blocksPerFrame = 1;  // of every frame but the last; above 0

    // The frame of the file that holds block `position` of the range.
    std::int32_t frameOf(std::int64_t position) const;
    // The blocks from `position` of the range to the end of its frame, or of the range when
    // that comes first; 0 at or past the range's end.
    std::int64_t blocksToFrameEnd(std::int64_t position) const;
};

struct FramePiece {
    std::int32_t frame = 0;          // frame of the file the blocks belong to
    std::int32_t blocks = 0;         // blocks delivered
    CodecError code = ErrorSuccess;  // ErrorGeneral: the frame failed its check
    // The frame passed its check only in the stage predictor's 64-bit arithmetic.
    bool wide = false;
    // The blocks passed the frame's check (a decoder that delivered nothing did not pass).
    bool passed() const { return code == ErrorSuccess && blocks > 0; }
};

// Decodes up to `maxBlocks` blocks (at least 1) into `buffer`, from block `position` of the
// range, where `decoder` stands, to the end of its frame at most. At or past the range's end
// it delivers nothing and reports success.
FramePiece DecodeFramePiece(Decoder& decoder, const FrameLayout& layout, std::int64_t position,
                            unsigned char* buffer, std::int32_t maxBlocks);

}  // namespace ape
