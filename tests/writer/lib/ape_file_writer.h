// File writer of the fixture writer: an APE file around the compressed frames, in the
// current layout (3980 and later: descriptor, header, seek table, stored WAV header) or the
// old one (below 3980), with optional ID3v2 tag, junk, trailing data and end tags.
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
};

// Blocks per frame that a file of these options gets.
std::int32_t BlocksPerFrameFor(const WriterOptions& options);

// Throws std::invalid_argument (bad option) or std::runtime_error (audio that cannot be coded).
Bytes WriteApe(const PcmAudio& audio, const WriterOptions& options);

// Versions the writer accepts: 3930 and later (up to 65535).
bool VersionSupported(int version);

}  // namespace fixture
