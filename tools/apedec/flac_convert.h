// apedec decode to FLAC: a whole APE file (or link file) as one FLAC file with the tag's
// comments and pictures and the original WAV file's pieces around its audio.
#pragma once

#include <cstdint>
#include <string>

#include "quillfen/ape.h"
#include "tools/apedec/audio_output.h"

namespace apedec {

struct ConvertRequest {
    std::string input;   // as the command line gives it
    std::string output;  // empty: the input with the extension .flac
    bool force = false;
    std::int32_t threads = 1;
    int level = 8;
};

// A compression level from the command line, 0 to 8; false for anything else.
bool ParseFlacLevel(const char* text, int* level);

// Whether `name` ends in .flac (letters in any case).
bool IsFlacName(const std::string& name);

// The file's tag comments and pictures, and its WAV pieces when they can be kept (a note on
// stderr when not).
OutputMeta FileMeta(qape_decoder* decoder, const char* path);

// Writes the FLAC file; returns the tool's exit status.
int DecodeToFlac(const ConvertRequest& request);

}  // namespace apedec
