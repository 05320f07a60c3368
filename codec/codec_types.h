// Types shared by every part of the codec: the status codes and the numbers of the
// information queries. Everything else about a file is asked through Query.
#pragma once

#include <cstdint>

namespace ape {

// Status codes. 0 is success; constructors report through an out-parameter.
using CodecError = std::int32_t;
enum : CodecError {
    ErrorSuccess = 0,
    ErrorGeneral = -1,           // bad or unsupported file, failed frame check
    ErrorInvalidParameter = 87,  // header reader without stream or record
    ErrorRead = 1000,
    ErrorInvalidInput = 1002,  // unhandled extension, bad link file, unusable header
    ErrorMemory = 2000,
    ErrorBadArgument = 5000,
};

// A short English text for every status code (the tools print it).
const char* DescribeError(CodecError code);

// Query parameters and results: signed, wide enough to carry a pointer.
using QueryValue = std::intptr_t;

// Numbers of the information queries.
enum InfoField : std::int32_t {
    Version = 1000,
    CompressionLevel = 1001,
    FormatFlags = 1002,
    SampleRate = 1003,
    BitsPerSample = 1004,
    BytesPerSample = 1005,
    Channels = 1006,
    BlockAlign = 1007,
    BlocksPerFrame = 1008,
    FinalFrameBlocks = 1009,
    TotalFrames = 1010,
    WavHeaderBytes = 1011,
    WavTrailingBytes = 1012,
    WavDataBytes = 1013,
    WavTotalBytes = 1014,
    ApeTotalBytes = 1015,
    TotalBlocks = 1016,
    LengthMs = 1017,
    AverageBitrate = 1018,
    FrameBitrate = 1019,
    DecompressedBitrate = 1020,
    SeekBit = 1022,
    SeekByte = 1023,
    WavHeaderData = 1024,
    WavTrailingData = 1025,
    WaveFormat = 1026,
    ByteStreamPtr = 1027,
    FrameBytes = 1028,
    FrameBlocks = 1029,
    TagReaderPtr = 1030,
    DecodeCurrentBlock = 2000,
    DecodeCurrentMs = 2001,
    DecodeTotalBlocks = 2002,
    DecodeLengthMs = 2003,
    DecodeCurrentBitrate = 2004,
    DecodeAverageBitrate = 2005,
    FileInfoPtr = 3000,
};

}  // namespace ape
