// The abstract decoder: what the filter and the tools talk to once a file is open.
// FrameDecoder implements it for current files, LegacyDecoder for files below version 3930.
#pragma once

#include "codec/codec_types.h"

namespace ape {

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
};

}  // namespace ape
