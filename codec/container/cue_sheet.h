// Cue sheets: the text that describes a CD image as tracks. The reader turns the text's bytes
// (UTF-8 with or without its mark, UTF-16 with its mark, else the ANSI code page) into a
// sheet, and the tracks of one named file into block ranges. Finding the sheet (a tag item, a
// file beside the image) is left to the callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ape {

// Most bytes a cue sheet may have: a sheet of 99 tracks with every field and remark filled
// takes some tens of kilobytes.
constexpr std::size_t kMaxCueSheetBytes = 1 << 20;
// CD positions are minutes, seconds and frames of 1/75 second.
constexpr std::int64_t kCueFramesPerSecond = 75;

struct CueTrack {
    int number = 0;            // 1 to 99, increasing through the sheet
    bool audio = true;         // TRACK nn AUDIO (any other mode is data)
    int file = -1;             // index into CueSheet::files of the file its INDEX 01 lies in
    std::int64_t index0 = -1;  // frames from the start of that file; -1 when absent
    std::int64_t index1 = -1;
    std::int64_t pregap = 0;  // PREGAP and POSTGAP: silence the file does not hold, in frames
    std::int64_t postgap = 0;
    std::string title, performer, songwriter, isrc;
    std::string replayGain, replayPeak;  // REM REPLAYGAIN_TRACK_GAIN / _PEAK
};

struct CueSheet {
    std::vector<std::string> files;  // the FILE lines' names, in order
    std::vector<CueTrack> tracks;
    std::string title, performer, songwriter, catalog;
    std::string genre, date, comment, discId;  // REM GENRE, DATE, COMMENT, DISCID
    std::string replayGain, replayPeak;        // REM REPLAYGAIN_ALBUM_GAIN / _PEAK
};

// One track of one file as blocks of that file's audio.
struct CueSpan {
    const CueTrack* track = nullptr;  // in the sheet the span was made from
    std::int64_t firstBlock = 0;
    std::int64_t blocks = 0;
};

// The cue sheet's bytes as UTF-8 text: a byte-order mark chooses UTF-8 or UTF-16 (either byte
// order); without one, text that is valid UTF-8 is taken as UTF-8 and any other as the ANSI
// code page. Refuses (false, `why` says so) a text that is too large or holds binary bytes.
bool DecodeCueText(const unsigned char* bytes, std::size_t size, std::string* text,
                   std::string* why);

// Reads the sheet from its bytes. Refuses, with the reason and its line, a sheet that no
// player could follow: a TRACK before any FILE, track numbers outside 1 to 99 or not
// increasing, an impossible position, a track without INDEX 01, or no track at all. Unknown
// commands are skipped, as players skip them.
bool ReadCueSheet(const unsigned char* bytes, std::size_t size, CueSheet* sheet, std::string* why);

// The index into sheet.files of the FILE that names `fileName` (a name without folders), or
// failing that one of the same base name (Album.wav for Album.ape); letters compared without
// regard to case, as the file systems of the players' systems compare them. -1 when none.
int FindCueFile(const CueSheet& sheet, const std::string& fileName);

// A CD position in frames as blocks at `sampleRate`: 588 blocks a frame at 44.1 kHz, and
// frames x rate / 75 (truncated) at any other rate.
std::int64_t CueFramesToBlocks(std::int64_t frames, std::int32_t sampleRate);

// The tracks whose INDEX 01 lies in file `file`, as block ranges of its `totalBlocks` blocks:
// a track runs from its INDEX 01 to the next one's (the gap before a track counts with the
// track before it), the first from block 0 and the last to the end. Refuses a data track, a
// track that starts at or past the end of the audio or not after the one before it, and a
// file with no track.
bool SpansOfFile(const CueSheet& sheet, int file, std::int32_t sampleRate, std::int64_t totalBlocks,
                 std::vector<CueSpan>* spans, std::string* why);

}  // namespace ape
