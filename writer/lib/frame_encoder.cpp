// Frame encoder of the fixture writer. Per frame: the check word (and the special-frame
// word), then one range-coded segment. Frames begin on byte boundaries counted from the
// first frame; the decoder reads 32-bit words, so the data is gathered in the order the
// decoder consumes bytes and every group of four is stored reversed (little-endian words).
#include "writer/lib/frame_encoder.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "writer/lib/frame_crc32.h"
#include "writer/lib/range_encoder.h"
#include "writer/lib/stage_encoder.h"

namespace fixture {

// Codes PCM blocks in two passes: one works out every frame's check word and flags, the second
// codes the samples. The heads must all exist before coding starts, because a frame's range-coded
// end is made to run into the first two bytes of the next frame's check word. Each coded frame is
// appended to one stream in decoder order and cut back to where the next one begins; only at the
// very end are the bytes swapped within words. The two stage encoders are shared by all frames and
// restarted for each.
std::int32_t SampleAt(const StreamFormat& format, const std::uint8_t* pcm, std::int64_t block,
                      int channel) {
    const int bytes = format.bits / 8;
    const std::uint8_t* p =
        pcm + block * format.blockAlign() + static_cast<std::int64_t>(channel) * bytes;
    switch (format.bits) {
        case 8:
            // 8-bit WAV samples are unsigned with silence at 128, so 128 becomes 0 and 0 becomes
            // -128.
            return static_cast<std::int32_t>(p[0]) - 128;
        case 16:
            return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
        default: {
            std::uint32_t u = static_cast<std::uint32_t>(p[0]) |
                              (static_cast<std::uint32_t>(p[1]) << 8) |
                              (static_cast<std::uint32_t>(p[2]) << 16);
            // Extends the sign of 24 bits: FF FF FF gives 0x00FFFFFF, then 0xFFFFFFFF, which is
            // -1.
            if (u & 0x800000U)
                u |= 0xFF000000U;
            return static_cast<std::int32_t>(u);
        }
    }
}

namespace {

struct FrameHead {
    std::uint32_t checkWord = 0;  // with bit 31 set when a special-frame word follows
    std::uint32_t flags = 0;
};

FrameHead Analyse(const StreamFormat& format, const std::uint8_t* pcm, std::int64_t first,
                  std::int64_t count, bool damage) {
    FrameHead head;
    bool silent = true;
    bool equal = true;
    // Stops as soon as a block has disproved both properties. For mono, `equal` only says that the
    // samples are 0, so it is used for stereo alone.
    for (std::int64_t b = first; b < first + count && (silent || equal); ++b) {
        const std::int32_t left = SampleAt(format, pcm, b, 0);
        const std::int32_t right = format.channels == 2 ? SampleAt(format, pcm, b, 1) : 0;
        if (left != 0 || right != 0)
            silent = false;
        if (left != right)
            equal = false;
    }
    // Silence is tested first because a silent stereo frame also has equal channels.
    if (silent)
        head.flags = format.channels == 2 ? kFrameSilentStereo : kFrameSilentMono;
    else if (format.channels == 2 && equal)
        head.flags = kFrameSingleCoded;

    // The check covers the raw PCM bytes, not the centred samples, and fills only 31 bits, which
    // leaves bit 31 free for the flag below.
    std::uint32_t check = FrameCheck(pcm + first * format.blockAlign(),
                                     static_cast<std::size_t>(count * format.blockAlign()));
    if (damage)
        check ^= 1U;
    head.checkWord = check | (head.flags != 0 ? 0x80000000U : 0U);
    return head;
}

// Highest byte first, since the stream is in decoder order; the final reversal in EncodeFrames
// turns this into a little-endian word.
void PutWord(std::vector<std::uint8_t>& out, std::uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(word >> shift));
}

// The frame in decoder order: head words and the coded segment; `advance` bytes to the next.
CodedSegment EncodeFrame(const StreamFormat& format, const std::uint8_t* pcm, std::int64_t first,
                         std::int64_t count, const FrameHead& head, StageEncoder& predictorX,
                         StageEncoder& predictorY, const std::uint8_t* next, EncodedData& data) {
    std::vector<std::uint8_t> words;
    PutWord(words, head.checkWord);
    if (head.flags != 0)
        PutWord(words, head.flags);

    predictorX.restart();
    predictorY.restart();
    CoderState stateX, stateY;
    RangeEncoder coder(format.version);
    coder.startFrame();

    // A silent frame codes no residuals but still starts and finishes the range coder, so it has a
    // segment after its head words.
    const bool silent = (format.channels == 2 && (head.flags & 3U) == 3U) ||
                        (format.channels == 1 && (head.flags & 1U) != 0);
    if (!silent) {
        std::int32_t lastX = 0;
        for (std::int64_t b = first; b < first + count; ++b) {
            const std::int32_t p = SampleAt(format, pcm, b, 0);
            if (format.channels == 1 || (head.flags & kFrameSingleCoded) != 0) {
                coder.encodeResidual(stateX, predictorX.residualFor(p, 0));
                continue;
            }
            // The decoder writes p = X - Y/2 and q = p + Y.
            const std::int32_t q = SampleAt(format, pcm, b, 1);
            const std::int32_t y = q - p;
            // The division truncates towards zero, and the decoder must do the same. With p = 10
            // and q = 7, y is -3 and x is 10 - 1 = 9; decoding gives 9 + 1 = 10 and 10 - 3 = 7.
            const std::int32_t x = p + y / 2;
            if (format.version >= 3950) {
                // Y is predicted with the X of the previous block (0 at the frame's start), X with
                // the Y of this block. The decoder therefore needs Y first, and the residuals are
                // written in that order.
                const std::int32_t ry = predictorY.residualFor(y, lastX);
                const std::int32_t rx = predictorX.residualFor(x, y);
                lastX = x;
                coder.encodeResidual(stateY, ry);
                coder.encodeResidual(stateX, rx);
            } else {
                // Below 3950 neither channel is given the other's value, and X comes first in the
                // stream.
                const std::int32_t rx = predictorX.residualFor(x, 0);
                const std::int32_t ry = predictorY.residualFor(y, 0);
                coder.encodeResidual(stateX, rx);
                coder.encodeResidual(stateY, ry);
            }
        }
    }
    CodedSegment segment = coder.finishFrame(next);
    data.coding += coder.stats();
    // A frame counts once even when both predictors overflowed.
    if (predictorX.overflowed() || predictorY.overflowed())
        ++data.overflowFrames;
    segment.bytes.insert(segment.bytes.begin(), words.begin(), words.end());
    // The advance is measured from the frame's start, so it has to include the head words just put
    // in front.
    segment.advance += words.size();
    return segment;
}

}  // namespace

void CheckFrameShape(const StreamFormat& format, std::int64_t blocks, std::int32_t blocksPerFrame) {
    if (format.channels != 1 && format.channels != 2)
        throw std::invalid_argument("only mono and stereo can be coded");
    if (format.bits != 8 && format.bits != 16 && format.bits != 24)
        throw std::invalid_argument("only 8, 16 and 24 bits can be coded");
    // Zero blocks are accepted and give no frames; a frame size of 0 must be refused because
    // EncodeFrames divides by it.
    if (blocksPerFrame <= 0 || blocks < 0)
        throw std::invalid_argument("bad frame size");
}

EncodedData EncodeFrames(const StreamFormat& format, const std::uint8_t* pcm, std::int64_t blocks,
                         std::int32_t blocksPerFrame, std::int64_t damageFrame) {
    CheckFrameShape(format, blocks, blocksPerFrame);

    // Rounds up: 10 blocks at 4 per frame give 13 / 4 = 3 frames, the last with 2 blocks.
    const std::int64_t frames = (blocks + blocksPerFrame - 1) / blocksPerFrame;
    std::vector<FrameHead> heads;
    for (std::int64_t f = 0; f < frames; ++f) {
        const std::int64_t first = f * blocksPerFrame;
        const std::int64_t count = std::min<std::int64_t>(blocksPerFrame, blocks - first);
        heads.push_back(Analyse(format, pcm, first, count, f == damageFrame));
    }

    std::unique_ptr<StageEncoder> predictorX =
        MakeStageEncoder(format.level, format.version, format.wideStage);
    std::unique_ptr<StageEncoder> predictorY =
        MakeStageEncoder(format.level, format.version, format.wideStage);

    EncodedData data;
    std::vector<std::uint8_t> stream;  // decoder order
    for (std::int64_t f = 0; f < frames; ++f) {
        const std::int64_t first = f * blocksPerFrame;
        const std::int64_t count = std::min<std::int64_t>(blocksPerFrame, blocks - first);
        std::uint8_t next[2] = {};
        const bool hasNext = f + 1 < frames;
        if (hasNext) {
            next[0] = static_cast<std::uint8_t>(heads[f + 1].checkWord >> 24);
            next[1] = static_cast<std::uint8_t>(heads[f + 1].checkWord >> 16);
        }
        const std::size_t start = stream.size();
        // Must come before the narrowing below, as offsets are kept in 32 bits.
        if (start > 0xFFFFFFF0U)
            throw std::runtime_error("compressed data too large");
        data.frameOffsets.push_back(static_cast<std::uint32_t>(start));
        data.frameFlags.push_back(heads[f].flags);
        CodedSegment segment = EncodeFrame(format, pcm, first, count, heads[f], *predictorX,
                                           *predictorY, hasNext ? next : nullptr, data);
        stream.insert(stream.end(), segment.bytes.begin(), segment.bytes.end());
        // Where the frame's bytes run on into the next frame, the next frame's head words
        // begin inside them (the overlapping bytes already hold its first bits).
        if (hasNext && segment.advance < segment.bytes.size()) {
            if (stream[start + segment.advance] != next[0] ||
                stream[start + segment.advance + 1] != next[1])
                throw std::logic_error("frame end does not meet the next frame");
        }
        // The overlapping bytes are dropped here and written again as the next frame's head. The
        // last frame keeps all of its bytes.
        if (hasNext)
            stream.resize(start + segment.advance);
    }
    while (stream.size() % 4 != 0) stream.push_back(0);

    data.bytes.resize(stream.size());
    // The padding above makes index i + 3 valid in the last group. Frame offsets still count in
    // decoder order: the byte at offset 5 is stored at index 6.
    for (std::size_t i = 0; i < stream.size(); i += 4)
        for (std::size_t k = 0; k < 4; ++k) data.bytes[i + k] = stream[i + 3 - k];
    return data;
}

}  // namespace fixture
