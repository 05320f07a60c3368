// The decoder for files of format version 3930 and later: frames located through the seek
// table, residuals from the range decoder, prediction undone per channel, PCM written straight
// into the caller's buffer with a CRC check per frame. Block ranges, seeking and the decoder's
// own queries live here; the stages themselves live in their own files.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/codec_types.h"
#include "codec/container/wave_format.h"
#include "codec/decode/bit_reader.h"
#include "codec/decode/crc32.h"
#include "codec/decode/decoder.h"
#include "codec/decode/decoder_range.h"
#include "codec/decode/range_decoder.h"
#include "codec/decode/sample_writer.h"

namespace ape {

class ApeSource;
class StagePredictor;
class StagePredictor3930;
class StagePredictor3950;

class FrameDecoder final : public SourceDecoder {
public:
    // The decoder of `source`'s blocks [startBlock, finishBlock) (−1 for both: the whole
    // file), or the refusal (−1) of a file this decoder cannot decode: a version below 3930,
    // or a format or size it does not support; the source is then destroyed. Why a file is
    // refused is noted in *report when one is given.
    static DecoderOrError<FrameDecoder> Make(std::unique_ptr<ApeSource> source,
                                             std::int32_t startBlock, std::int32_t finishBlock,
                                             OpenReport* report = nullptr);
    ~FrameDecoder() override;

    CodecError DecodeBlocks(unsigned char* buffer, std::int32_t blocks,
                            std::int32_t* retrieved) override;
    CodecError SeekToBlock(std::int32_t block) override;
    bool frameNeededWide() const override { return frameWide; }

private:
    FrameDecoder(std::unique_ptr<ApeSource> ownedSource, const FileFacts& fileFacts,
                 std::int32_t startBlock, std::int32_t finishBlock);

    // How the blocks of the current frame are coded, fixed when the frame starts. XOnly
    // serves mono frames and stereo frames that code X alone.
    enum class FrameMode { Silent, XOnly, Stereo3930, Stereo3950 };

    CodecError build() override;
    CodecError start() override;
    std::int32_t bitrateFrame() const override { return currentFrame; }
    CodecError seekInside(std::int32_t block);
    CodecError decodeInto(unsigned char* output, std::int32_t count);
    void beginFrame();
    void endFrame(CodecError& result);
    bool frameChecksOut();
    bool decodeCheckedFrame(unsigned char* direct);
    bool decodeWholeFrame(unsigned char* output, std::int32_t blocks);
    std::int32_t decodeCoded(unsigned char* output, std::int32_t count);
    template <typename Predictor, ResidualCoding Coding, bool Wide>
    std::int32_t decodeWith(Predictor& px, Predictor& py, unsigned char* output,
                            std::int32_t count);
    template <typename Predictor, ResidualCoding Coding, FrameMode Mode, bool Wide>
    std::int32_t decodeLoop(Predictor& px, Predictor& py, unsigned char* output,
                            std::int32_t count);
    void writeSilence(unsigned char* output, std::int32_t count);
    CodecError positionAtFrame(std::int32_t frame);

    SampleWriter writer;

    // Position (the block is the base's).
    std::int32_t currentFrame = 0;
    std::int32_t blockInFrame = 0;

    // The frame being decoded.
    std::uint32_t crc = 0;
    std::uint32_t storedCrc = 0;
    std::uint32_t frameFlags = 0;
    bool frameFailed = false;
    // The seek table gave no usable position for the next frame to start: it fails unread.
    bool frameUnreadable = false;
    FrameMode mode = FrameMode::Silent;
    // The frame was decoded whole and checked when it began (files that may need the wide
    // arithmetic): its blocks are in the caller's buffer or, when `frameHeld`, in heldFrame,
    // and frameFailed is its check's outcome.
    bool frameChecked = false;
    bool frameHeld = false;
    // The frame passed its check in the wide arithmetic.
    bool frameWide = false;
    std::int32_t lastX = 0;
    AdaptiveState stateX{};
    AdaptiveState stateY{};

    // Built on first use.
    std::unique_ptr<BitReader> reader;
    std::unique_ptr<StagePredictor> predictorX;
    std::unique_ptr<StagePredictor> predictorY;
    std::int64_t fileBytes = 0;
    Crc32Kernel crcKernel = Crc32Bytes_c;
    // Files of more than 16 bits from 3950 on: a frame that fails its check is decoded again
    // in the other arithmetic of the stage. `useWide` is the arithmetic of the decode under
    // way; `wideFirst` turns on once a frame needed the wide one, which is then tried first.
    bool wideCapable = false;
    bool wideFirst = false;
    bool useWide = false;
    // A frame decoded before any of it is delivered, and its second decode.
    std::vector<unsigned char> heldFrame;
    std::vector<unsigned char> retryFrame;
    // Typed views of the objects above, so that the block loop makes no virtual calls.
    RangeDecoder* rangeDecoder = nullptr;
    StagePredictor3930* x3930 = nullptr;
    StagePredictor3930* y3930 = nullptr;
    StagePredictor3950* x3950 = nullptr;
    StagePredictor3950* y3950 = nullptr;
    // Where the blocks skipped by a seek inside a frame are decoded to; bounded, reused.
    std::vector<unsigned char> scratch;
    // The residuals of two batches of blocks (one decoded while the other is written),
    // filtered in place: few enough that they and a batch's output bytes stay in the
    // first-level cache.
    static constexpr std::int32_t BatchBlocks = 512;
    std::int32_t residualsX[2][BatchBlocks] = {};
    std::int32_t residualsY[2][BatchBlocks] = {};
    // A batch of 16-bit stereo output before it is copied to the caller's buffer.
    std::int16_t stagedPairs[2 * BatchBlocks] = {};
};

}  // namespace ape
