// Where decoded PCM goes when apedec writes a file of its own making (a track of a CD image,
// say): an output format behind one small interface, opened on a file, fed whole blocks and
// finished. The WAV form lives here; what is written where is the commands' business.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quillfen/ape.h"

namespace apedec {

// What a file carries besides its audio, for the formats that can hold it.
struct OutputMeta {
    // Name and value pairs under the names players read (TITLE, ARTIST, ...); a name may
    // come more than once.
    std::vector<std::pair<std::string, std::string>> comments;
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Starts a file of `blocks` blocks of `format` on `file` (kept open by the caller).
    virtual bool begin(std::FILE* file, const qape_format& format, std::int64_t blocks,
                       const OutputMeta& meta, std::string* why) = 0;
    // Whole blocks of PCM as the decoder gives them.
    virtual bool write(const unsigned char* pcm, std::size_t bytes) = 0;
    // Completes the file after its last block.
    virtual bool finish(std::string* why) = 0;
};

// A WAV file of the PCM with the canonical 44-byte header (and the pad byte an odd size needs).
std::unique_ptr<AudioOutput> MakeWavOutput();

// Opens `path` for writing (binary), with names in UTF-8 on every system; null on failure.
std::FILE* OpenForWriting(const std::filesystem::path& path);

}  // namespace apedec
