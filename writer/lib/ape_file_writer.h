// File writer of the fixture writer: an APE file around the compressed frames, in the
// current layout (3980 and later: descriptor, header, seek table, stored WAV header) or the
// old one (below 3980, with its seek bit table up to 3800), with optional ID3v2 tag, junk,
// trailing data and end tags.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "writer/lib/wav_file.h"

namespace fixture {

struct WriterOptions {
    int version = 3990;
    int level = 2000;
    std::int32_t blocksPerFrame = 0;  // 0: the default; the old layout fixes it by version
    bool storeHeader = true;          // false: the decoder synthesises a 44-byte header
    std::int64_t trailingBytes = -1;  // -1: whatever follows the audio in the WAV file
    std::int64_t id3v2Bytes = 0;      // an ID3v2 tag of this many bytes (at least 10) first
    std::int64_t junkBytes = 0;       // bytes before the signature (after any ID3v2 tag)
    std::vector<std::pair<std::string, std::string>> apeTag;  // items of an APE tag
    bool id3v1 = false;
    std::string id3v1Title;
    std::int64_t damageFrame = -1;  // frame whose check word is made wrong
    // Old layout only: the optional fields after the header.
    bool peakLevel = true;     // a 4-byte peak level
    bool seekElements = true;  // a 4-byte seek element count
    // Below 3930: frames carry CRC-32 words (FlagFrameCrc), else coded checksums.
    bool frameCrc = true;
    // Zero bytes between the headers (with the stored WAV header) and the first frame; the
    // seek table points past them, so a file of up to 4 GiB of frame offsets can be made.
    // WriteApeFile leaves them out as a hole in the file where the system allows.
    std::int64_t gapBytes = 0;
    // From 3950: the stage predictor's history, taps and sums in 64 bits (see StreamFormat).
    bool wideStage = false;
};

// Blocks per frame that a file of these options gets.
std::int32_t BlocksPerFrameFor(const WriterOptions& options);

// Throws std::invalid_argument (bad option) or std::runtime_error (audio that cannot be coded).
// In memory: a gap of at most 64 MiB. With wideStage, *overflowFrames (when given) receives
// how many frames a decoder in 32-bit arithmetic gets wrong.
Bytes WriteApe(const PcmAudio& audio, const WriterOptions& options,
               std::int64_t* overflowFrames = nullptr);

// The same file written to `path` (any gap as a hole: a sparse file where the file system
// allows); returns its size. Throws as WriteApe does, or std::runtime_error when the file
// cannot be written.
std::int64_t WriteApeFile(const std::string& path, const PcmAudio& audio,
                          const WriterOptions& options);

// Versions the writer accepts: those whose frames a reader decodes, 0 to 3890 and 3900 to
// 3920 (legacy frames), and 3930 to 65535.
bool VersionSupported(int version);

// Compression levels of a version: 1000 to 4000, and 5000 from 3950.
bool LevelSupportedFor(int level, int version);

}  // namespace fixture
