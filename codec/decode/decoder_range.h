// What every decoder reads of its file once, the checks that make a file decodable at all, and
// the block range with the queries a decoder answers about it itself (position, length,
// bitrates, the WAV header of a range). How the blocks are decoded is each decoder's own.
#pragma once

#include <cstdint>

#include "codec/codec_types.h"
#include "codec/container/wave_format.h"
#include "codec/open_report.h"

namespace ape {

class ApeSource;
class ByteStream;

struct FileFacts {
    std::int32_t version = 0;
    std::int32_t compressionLevel = 0;
    std::int32_t formatFlags = 0;
    std::int32_t sampleRate = 0;
    std::int32_t channels = 0;
    std::int32_t bitsPerSample = 0;
    std::int32_t blockAlign = 0;
    std::int32_t blocksPerFrame = 0;
    std::int32_t finalFrameBlocks = 0;
    std::int32_t totalFrames = 0;
    std::int32_t totalBlocks = 0;
    WaveFormatEx format{};
    ByteStream* stream = nullptr;

    // The facts of the source's header record.
    static FileFacts Read(const ApeSource& source);
    // One or two channels of 8, 16 or 24 bits described alike by the header and the wave
    // format, a positive sample rate, frames whose block counts add up to the total (every
    // count compared in 64 bits: the header may say anything), and a stream to read.
    bool hasDecodableShape() const { return checkShape(nullptr); }
    // The same, noting in *report (when given) the first thing that is amiss.
    bool checkShape(OpenReport* report) const;
    // Blocks of frame `frame` (the last frame is the shorter one).
    std::int32_t blocksOfFrame(std::int32_t frame) const {
        return frame == totalFrames - 1 ? finalFrameBlocks : blocksPerFrame;
    }
};

class BlockRange {
public:
    // [start, finish) clamped into the file: a negative start is 0, one past the file is its
    // end; a finish that is negative or past the file is the file's end, and one before the
    // start makes an empty range.
    void set(std::int32_t start, std::int32_t finish, std::int32_t totalBlocks);

    std::int32_t start() const { return startBlock; }
    std::int32_t finish() const { return finishBlock; }
    bool empty() const { return startBlock >= finishBlock; }
    // The absolute block that a seek to `block` of the range lands on: the range's last block
    // for a block past its end, its first for a negative one.
    std::int32_t seekTarget(std::int32_t block) const;

    // The decoder's own answer to `field` in *answer, given where it stands (`currentBlock`,
    // absolute) and the frame whose bitrate counts as current; false for a field that the
    // source answers.
    bool answer(ApeSource& source, const FileFacts& facts, std::int32_t currentBlock,
                std::int32_t bitrateFrame, std::int32_t field, QueryValue param1, QueryValue param2,
                QueryValue* result) const;

private:
    QueryValue averageBitrate(ApeSource& source, const FileFacts& facts) const;
    QueryValue wavHeader(const FileFacts& facts, QueryValue destination, QueryValue capacity) const;

    std::int32_t startBlock = 0;
    std::int32_t finishBlock = 0;
    bool isRange = false;
};

}  // namespace ape
