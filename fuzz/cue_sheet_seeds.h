// The cue sheets that seed the reader's fuzz target and that the reader's table test holds to
// its expected tracks or refusals: every encoding and line ending, quoting, gaps, several
// files, and the broken and hostile kinds. make_seeds writes them to fuzz/corpus/cue_sheet.
#pragma once

#include <string>
#include <vector>

namespace cueseeds {

struct Seed {
    const char* name;
    std::string bytes;
};

// `text` (ASCII and the Latin-1 letters, given as UTF-8) as UTF-16 with its mark.
inline std::string Utf16(const std::string& text, bool little) {
    std::string out = little ? std::string("\xFF\xFE") : std::string("\xFE\xFF");
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned unit = static_cast<unsigned char>(text[i]);
        if (unit >= 0xC0 && i + 1 < text.size())
            unit = ((unit & 0x1F) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F);
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        out += little ? std::string{low, high} : std::string{high, low};
    }
    return out;
}

// Lines joined by `end`.
inline std::string Lines(const std::vector<std::string>& lines, const std::string& end) {
    std::string out;
    for (const std::string& line : lines) out += line + end;
    return out;
}

// A whole disc of three tracks: a gap before track 2 (INDEX 00), a generated gap before
// track 3, remarks of the disc and of a track, ISRCs.
inline std::vector<std::string> DiscLines(const std::string& title) {
    return {"REM GENRE \"Hard Rock\"",
            "REM DATE 1994",
            "REM DISCID 2A0B7C03",
            "REM COMMENT \"ripped with care\"",
            "REM REPLAYGAIN_ALBUM_GAIN -7.89 dB",
            "REM REPLAYGAIN_ALBUM_PEAK 0.988525",
            "CATALOG 0724384260521",
            "PERFORMER \"The Band\"",
            "TITLE \"" + title + "\"",
            "FILE \"Album.wav\" WAVE",
            "  TRACK 01 AUDIO",
            "    TITLE \"Opening\"",
            "    PERFORMER \"Guest Singer\"",
            "    ISRC GBAYE9400001",
            "    REM REPLAYGAIN_TRACK_GAIN -6.50 dB",
            "    REM REPLAYGAIN_TRACK_PEAK 0.912",
            "    INDEX 01 00:00:00",
            "  TRACK 02 AUDIO",
            "    TITLE \"Second: a/b?\"",
            "    FLAGS DCP",
            "    INDEX 00 03:58:40",
            "    INDEX 01 04:00:00",
            "  TRACK 03 AUDIO",
            "    TITLE \"Last\"",
            "    PREGAP 00:02:00",
            "    INDEX 01 07:30:74"};
}

inline std::vector<Seed> Seeds() {
    const std::string title =
        "Caf\xC3\xA9 \xC3\x9C"
        "ber";  // "Café Über"
    std::vector<Seed> seeds = {
        {"utf8-lf", Lines(DiscLines(title), "\n")},
        {"utf8-mark-crlf", "\xEF\xBB\xBF" + Lines(DiscLines(title), "\r\n")},
        {"utf8-cr", Lines(DiscLines(title), "\r")},
        {"utf16le-mark", Utf16(Lines(DiscLines(title), "\r\n"), true)},
        {"utf16be-mark", Utf16(Lines(DiscLines(title), "\n"), false)},
        // Windows-1252: 0xE9 is é, 0xDC is Ü.
        {"ansi", Lines(DiscLines("Caf\xE9 \xDC"
                                 "ber"),
                       "\r\n")},
        {"unquoted",
         "performer The Band\ntitle Plain Words\nfile Album Name.wav wave\ntrack 1 audio\n"
         "title One Two\nindex 1 0:00:00\ntrack 2 audio\ntitle Three\nindex 01 100:00:00\n"},
        // Track 1 begins after audio before it (INDEX 00 at the start): the audio before
        // INDEX 01 plays with track 1.
        {"first-index-late",
         "FILE \"Album.ape\" WAVE\nTRACK 01 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:32:10\n"
         "TRACK 02 AUDIO\nINDEX 01 01:00:00\n"},
        // Two files; track 3's gap ends a.wav and its INDEX 01 begins b.wav.
        {"several-files",
         "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nTITLE \"A1\"\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
         "TITLE \"A2\"\nINDEX 01 02:00:00\nTRACK 03 AUDIO\nTITLE \"B1\"\nINDEX 00 04:00:00\n"
         "FILE \"C:\\rips\\b.wav\" WAVE\nINDEX 01 00:00:00\nTRACK 04 AUDIO\nTITLE \"B2\"\n"
         "INDEX 01 01:00:00\n"},
        {"data-track",
         "FILE \"Album.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 MODE1/2352\n"
         "INDEX 01 01:00:00\n"},
        {"missing-index01",
         "FILE \"Album.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
         "INDEX 00 01:00:00\nTRACK 03 AUDIO\nINDEX 01 02:00:00\n"},
        {"track-before-file", "TRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
        {"tracks-backwards",
         "FILE \"Album.wav\" WAVE\nTRACK 03 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
         "INDEX 01 01:00:00\n"},
        {"repeated-track",
         "FILE \"Album.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 01 AUDIO\n"
         "INDEX 01 00:00:00\n"},
        {"track-100", "FILE \"Album.wav\" WAVE\nTRACK 100 AUDIO\nINDEX 01 00:00:00\n"},
        {"bad-seconds", "FILE \"Album.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:60:00\n"},
        {"bad-frames", "FILE \"Album.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:75\n"},
        {"index-before-gap",
         "FILE \"Album.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nINDEX 00 00:00:00\n"},
        {"starts-together",
         "FILE \"Album.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:10:00\nTRACK 02 AUDIO\n"
         "INDEX 01 00:10:00\n"},
        {"past-the-end",
         "FILE \"Album.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "TRACK 02 AUDIO\nINDEX 01 99999:00:00\n"},
        {"no-tracks", "REM nothing here\nTITLE \"Empty\"\nFILE \"Album.wav\" WAVE\n"},
        {"binary",
         std::string("FILE \"Album.wav\" WAVE\nTRACK 01 AUDIO") + std::string("\0\x01\x02", 3)},
        {"open-quote",
         "FILE \"Album.wav WAVE\nTRACK 01 AUDIO\nTITLE \"never closed\n"
         "INDEX 01 00:00:00\n"},
        {"quotes-only", std::string(2000, '"') + "\n" + std::string(2000, '\n')},
    };
    return seeds;
}

}  // namespace cueseeds
