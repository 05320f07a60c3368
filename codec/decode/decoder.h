// The abstract decoder: what the filter and the tools talk to once a file is open.
// FrameDecoder implements it for current files, LegacyDecoder for files below version 3930.
#pragma once

#include "codec/codec_types.h"
#include "codec/decode/decoder_range.h"

namespace ape {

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
    // The blocks that the last DecodeBlocks delivered (of its last frame) passed the frame's
    // check only in the 64-bit arithmetic of the stage predictor; see FrameDecoder.
    virtual bool frameNeededWide() const { return false; }
};

}  // namespace ape
