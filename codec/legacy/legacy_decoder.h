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

class LegacyDecoder final : public Decoder {
public:
    // Takes ownership of `source` at once. *error is 0, or -1 for a file the legacy engine
    // cannot decode: a version above 3920 or from 3891 to 3899, a compression level other
    // than 1000 to 4000, or a format or frame size it does not support. The object must then
    // be destroyed without being used.
    // Why a file is refused is noted in *report when one is given.
    LegacyDecoder(CodecError* error, ApeSource* source, std::int32_t startBlock,
                  std::int32_t finishBlock, OpenReport* report = nullptr);
    ~LegacyDecoder() override;
    LegacyDecoder(const LegacyDecoder&) = delete;
    LegacyDecoder& operator=(const LegacyDecoder&) = delete;

    // Every block up to the range end is delivered; a frame that failed its check comes out
    // as silence and makes the call return -1.
    CodecError DecodeBlocks(unsigned char* buffer, std::int32_t blocks,
                            std::int32_t* retrieved) override;
    // Decodes the target block's frame; -1 when that frame failed (its silence is delivered).
    CodecError SeekToBlock(std::int32_t block) override;
    QueryValue Query(std::int32_t field, QueryValue param1 = 0, QueryValue param2 = 0) override;
    DecoderFacts decoderFacts() const override {
        return {facts, blockRange.start(), blockRange.finish() - blockRange.start()};
    }

private:
    CodecError initialise();
    CodecError seekInside(std::int32_t block);

    FileFacts facts;
    BlockRange blockRange;

    // The decoded frame not yet delivered: `bufferedBytes` from `bufferedOffset` on.
    std::unique_ptr<unsigned char[]> outputBuffer;
    std::int32_t bufferedOffset = 0;
    std::int32_t bufferedBytes = 0;
    bool bufferedFailed = false;

    std::int32_t nextFrame = 0;
    std::int32_t currentBlock = 0;
    bool initialised = false;
    bool positioned = false;
    LegacyFrameReader frameReader;
    std::unique_ptr<ApeSource> source;
};

}  // namespace ape
