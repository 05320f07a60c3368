// Everything read from an APE file's headers, raw and derived, with the tables that follow
// the header. The header reader fills it; ApeSource owns it and answers queries from it.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/codec_types.h"

namespace ape {

// The 52-byte descriptor of the current layout (version 3980 and later), little-endian.
#pragma pack(push, 1)
struct ApeDescriptor {
    char signature[4];
    std::uint16_t version;
    std::uint16_t padding;
    std::int32_t descriptorBytes;
    std::int32_t headerBytes;
    std::uint32_t seekTableBytes;
    std::int32_t wavHeaderBytes;
    std::uint8_t unused1[8];
    std::int32_t wavTrailingBytes;
    std::uint8_t unused2[16];
};
#pragma pack(pop)
static_assert(sizeof(ApeDescriptor) == 52, "descriptor is 52 bytes");

enum FormatFlag : std::int32_t {
    Flag8Bit = 0x0001,
    FlagFrameCrc = 0x0002,
    FlagPeakLevel = 0x0004,
    Flag24Bit = 0x0008,
    FlagSeekElements = 0x0010,
    FlagSynthesiseHeader = 0x0020,
};

struct ApeFileInfo {
    std::int32_t version;
    std::int32_t compressionLevel;
    std::int32_t formatFlags;
    std::int32_t totalFrames;
    std::int32_t blocksPerFrame;
    std::int32_t finalFrameBlocks;
    std::int32_t channels;
    std::int32_t sampleRate;
    std::int32_t bitsPerSample;
    std::int32_t bytesPerSample;
    std::int32_t blockAlign;
    std::int32_t wavHeaderBytes;
    std::int32_t wavDataBytes;
    std::int32_t wavTrailingBytes;
    std::int32_t wavTotalBytes;
    std::int32_t apeTotalBytes;
    std::int32_t totalBlocks;
    std::int32_t lengthMs;
    std::int32_t averageBitrate;
    std::int32_t decompressedBitrate;
    std::int32_t signatureOffset;
    std::int32_t seekTableElements;
    std::unique_ptr<std::uint32_t[]> seekTable;
    std::unique_ptr<std::uint8_t[]> seekBitTable;
    std::unique_ptr<std::uint8_t[]> wavHeaderData;
    std::unique_ptr<ApeDescriptor> descriptor;
    // The whole file's size, 64-bit (apeTotalBytes holds it up to 2 GiB − 1, and stops there).
    std::int64_t fileBytes;
};

}  // namespace ape
