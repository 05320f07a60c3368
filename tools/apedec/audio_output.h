// Where decoded PCM goes when apedec writes a file of its own making (a track of a CD image, a
// FLAC file): an output format behind one small interface that opens its file, takes whole
// blocks and finishes it. The WAV form lives here, FLAC in flac_output.cpp; what is written
// where is the commands' business.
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

using ByteVector = std::vector<unsigned char>;

// A picture as FLAC keeps it: its type (3 the front cover, 4 the back, 0 any other), its MIME
// type and size as its header gives them, a description and the image file's bytes.
struct Picture {
    std::uint32_t type = 0;
    std::string mime;
    std::string description;
    std::uint32_t width = 0, height = 0, depth = 0, colors = 0;
    ByteVector data;
};

// What a file carries besides its audio, for the formats that can hold it.
struct OutputMeta {
    // Name and value pairs under the names players read (TITLE, ARTIST, ...); a name may
    // come more than once.
    std::vector<std::pair<std::string, std::string>> comments;
    std::vector<Picture> pictures;
    // The original WAV file's pieces around its audio, in order ("RIFF" size "WAVE", each
    // chunk, the "data" chunk's header, the chunks after it), so that decoding the FLAC file
    // with its foreign metadata gives the WAV file back byte for byte; empty when not kept.
    std::vector<ByteVector> riffPieces;
};

class AudioOutput {
public:
    // An output destroyed before finish() closes its file as it stands.
    virtual ~AudioOutput() = default;
    // Creates the file `path` for `blocks` blocks of `format`.
    virtual bool begin(const std::filesystem::path& path, const qape_format& format,
                       std::int64_t blocks, const OutputMeta& meta, std::string* why) = 0;
    // Whole blocks of PCM as the decoder gives them.
    virtual bool write(const unsigned char* pcm, std::size_t bytes) = 0;
    // Completes and closes the file after its last block.
    virtual bool finish(std::string* why) = 0;
};

// A WAV file of the PCM with the canonical 44-byte header (and the pad byte an odd size needs).
std::unique_ptr<AudioOutput> MakeWavOutput();

// The FLAC encoder at compression `level` (0 to 8) with its verification on; null, with the
// reason, where this build has no FLAC encoder.
std::unique_ptr<AudioOutput> MakeFlacOutput(int level, std::string* why);

// Opens `path` for writing (binary, and for reading back with `readBack`), with names in UTF-8
// on every system; null on failure.
std::FILE* OpenForWriting(const std::filesystem::path& path, bool readBack = false);

}  // namespace apedec
