// Reads one legacy frame: positions the bit reader at it, reads its check word (and special
// word), has the frame core decode the channels, writes the PCM bytes and checks them against
// the check word. Which frames are decoded when, and what is delivered, is the decoder's.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/codec_types.h"
#include "codec/decode/decoder_range.h"
#include "codec/legacy/legacy_frame_core.h"

namespace ape {

class ApeSource;

class LegacyFrameReader {
public:
    LegacyFrameReader() = default;
    LegacyFrameReader(const LegacyFrameReader&) = delete;
    LegacyFrameReader& operator=(const LegacyFrameReader&) = delete;

    // Builds the core for the file (after closing any earlier one): 0, or the core's error.
    // `source` is borrowed; it answers the per-frame queries (positions and lengths).
    CodecError open(ApeSource& source, const FileFacts& facts);
    void close();

    // Decodes frame `frame` into `output` (room for a whole frame) and returns its block
    // count, 0 when there is no such frame. A frame that cannot be read or fails its check is
    // written as silence and reported through `failed`; the next frame is then found through
    // the seek table.
    std::int32_t decodeFrame(unsigned char* output, std::int32_t frame, bool& failed);

private:
    bool locateFrame(std::int32_t frame);
    bool decodeChecked(unsigned char* output, std::int32_t frame, std::int32_t n);
    bool codedValuesFit(std::int32_t n, std::uint32_t specialWord) const;

    bool ready = false;
    // The last frame that decoded and passed its check, while the reader stands right after
    // it; -1 otherwise.
    std::int32_t lastFrame = -1;
    ApeSource* source = nullptr;
    FileFacts facts;
    std::int64_t fileBytes = 0;
    std::unique_ptr<LegacyFrameCore> core;
};

}  // namespace ape
