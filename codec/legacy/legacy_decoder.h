// The decoder for files below version 3930 (opened up to 3920): it decodes one whole frame at
// a time into a buffer of its own and hands blocks out of it, with block ranges, seeking and
// the decoder's own queries. Reading and checking a frame is the frame reader's work.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/codec_types.h"
#include "codec/decode/decoder.h"
#include "codec/decode/decoder_range.h"
#include "codec/legacy/legacy_frame_reader.h"

namespace ape {

class ApeSource;

class LegacyDecoder final : public SourceDecoder {
public:
    // The decoder of `source`'s blocks [startBlock, finishBlock) (-1 for both: the whole
    // file), or the refusal (-1) of a file the legacy engine cannot decode: a version above
    // 3920 or from 3891 to 3899, a compression level other than 1000 to 4000, or a format or
    // frame size it does not support; the source is then destroyed. Why a file is refused is
    // noted in *report when one is given.
    static DecoderOrError<LegacyDecoder> Make(std::unique_ptr<ApeSource> source,
                                              std::int32_t startBlock, std::int32_t finishBlock,
                                              OpenReport* report = nullptr);
    ~LegacyDecoder() override;

    // Every block up to the range end is delivered; a frame that failed its check comes out
    // as silence and makes the call return -1.
    CodecError DecodeBlocks(unsigned char* buffer, std::int32_t blocks,
                            std::int32_t* retrieved) override;
    // Decodes the target block's frame; -1 when that frame failed (its silence is delivered).
    CodecError SeekToBlock(std::int32_t block) override;

private:
    LegacyDecoder(std::unique_ptr<ApeSource> ownedSource, const FileFacts& fileFacts,
                  std::int32_t startBlock, std::int32_t finishBlock);
    CodecError build() override;
    // The current bitrate is that of the frame decoded next.
    std::int32_t bitrateFrame() const override { return nextFrame; }
    CodecError seekInside(std::int32_t block);

    // The decoded frame not yet delivered: `bufferedBytes` from `bufferedOffset` on.
    std::unique_ptr<unsigned char[]> outputBuffer;
    std::int32_t bufferedOffset = 0;
    std::int32_t bufferedBytes = 0;
    bool bufferedFailed = false;

    std::int32_t nextFrame = 0;
    bool positioned = false;
    LegacyFrameReader frameReader;
};

}  // namespace ape
