// The abstract decoder: what the public interface and the tools talk to once a file is open;
// SourceDecoder, its base for the decoders of one source's block range (FrameDecoder for
// current files, LegacyDecoder for files below version 3930); and what their makers return.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/codec_types.h"
#include "codec/container/ape_file_info.h"
#include "codec/decode/decoder_range.h"

namespace ape {

class ApeSource;
class TagReader;

// What a decoder's file and range are, typed and read once: the headers' facts and where the
// range lies in the file. The numbered queries answer from the same facts.
struct DecoderFacts {
    FileFacts file;
    std::int32_t rangeStart = 0;   // the range's first block in the file
    std::int32_t rangeBlocks = 0;  // blocks of the range
};

class Decoder {
public:
    virtual ~Decoder() = default;
    // Decodes up to `blocks` blocks into `buffer` (blocks × BlockAlign bytes). Every block
    // up to the range end is delivered, failed frames as silence; −1 reports such a frame.
    virtual CodecError DecodeBlocks(unsigned char* buffer, std::int32_t blocks,
                                    std::int32_t* retrieved) = 0;
    // Moves to `block`, counted from the start of the decoder's range (clamped into it).
    virtual CodecError SeekToBlock(std::int32_t block) = 0;
    virtual QueryValue Query(std::int32_t field, QueryValue param1 = 0, QueryValue param2 = 0) = 0;
    // The facts of the file and the range, as read at opening.
    virtual DecoderFacts decoderFacts() const = 0;
    // The tag reader (for a link file: of the link file itself) and the header record of the
    // decoder's file; not transferred, null when there is none. The numbered queries that
    // hand them out answer with these.
    virtual TagReader* tags() const = 0;
    virtual const ApeFileInfo* fileInfo() const = 0;
    // The blocks that the last DecodeBlocks delivered (of its last frame) passed the frame's
    // check only in the 64-bit arithmetic of the stage predictor; see FrameDecoder.
    virtual bool frameNeededWide() const { return false; }
};

// A decoder of the block range of one source: it owns the source, the file's facts, the range
// and the position in it, builds what decoding needs at the first call that decodes or seeks,
// and answers the numbered queries from the range and the source. How blocks are decoded is
// each decoder's own.
class SourceDecoder : public Decoder {
public:
    ~SourceDecoder() override;
    SourceDecoder(const SourceDecoder&) = delete;
    SourceDecoder& operator=(const SourceDecoder&) = delete;

    QueryValue Query(std::int32_t field, QueryValue param1 = 0, QueryValue param2 = 0) final;
    DecoderFacts decoderFacts() const final;
    TagReader* tags() const final;
    const ApeFileInfo* fileInfo() const final;

protected:
    // `source` (never null) with its `facts`, restricted to [start, finish) as BlockRange::set
    // clamps it; the position is the range's first block.
    SourceDecoder(std::unique_ptr<ApeSource> source, const FileFacts& facts, std::int32_t start,
                  std::int32_t finish);

    // Builds what decoding needs (build()) unless that is done, then takes the first position
    // (start()) and returns its result. A failed build leaves nothing built, so that the next
    // call tries again.
    CodecError ready();

    const std::unique_ptr<ApeSource> source;
    const FileFacts facts;
    BlockRange blockRange;
    // The absolute block that the next decoded block is.
    std::int32_t currentBlock = 0;

private:
    virtual CodecError build() = 0;
    virtual CodecError start() { return ErrorSuccess; }
    // The frame whose bitrate counts as the current one.
    virtual std::int32_t bitrateFrame() const = 0;

    bool built = false;
};

// What a decoder's maker returns: the decoder, or none and the code of the refusal.
template <typename Made>
struct DecoderOrError {
    std::unique_ptr<Made> decoder;
    CodecError error = ErrorSuccess;
};

}  // namespace ape
