// The tracks of a CD image in apedec: listed by info, and written by decode --tracks (every
// track) or --track N (one) as WAV or FLAC files of their own in a folder, named "NN - Title".
#pragma once

#include <cstdint>
#include <string>

#include "quillfen/ape.h"

namespace apedec {

// Lines "cueSheet: SOURCE", "disc FIELD: VALUE" and "track NN: ..." for info, or one line
// saying why the file's cue sheet cannot be followed; nothing for a file without one.
std::string TrackLines(qape_decoder* decoder);

struct TrackRequest {
    std::string input;   // as the command line gives it
    std::string folder;  // where the track files go; empty: the input's folder
    bool force = false;  // replace existing files
    std::int32_t threads = 1;
    int only = 0;       // the number of the one track to write; 0: every track
    bool flac = false;  // FLAC files (at flacLevel) instead of WAV files
    int flacLevel = 8;
};

// A track number from the command line, 1 to 99; false for anything else.
bool ParseTrackNumber(const char* text, int* number);

// Writes the tracks; returns the tool's exit status.
int DecodeTracks(const TrackRequest& request);

}  // namespace apedec
