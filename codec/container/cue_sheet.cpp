// Reads cue sheets: the text's encoding, its lines and their words, the commands that place
// tracks in files, and the tracks of one file as block ranges. Every number is checked before
// it is used, nothing recurses, and memory grows with the text only (which is capped).
#include "codec/container/cue_sheet.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "codec/io/text_convert.h"

namespace ape {
namespace {

// Control characters other than tabs, line ends and the old end-of-file mark (0x1A, which
// some editors leave) do not occur in text: a sheet holding them is binary data.
bool IsBinaryUnit(std::uint32_t unit) {
    return unit < 0x20 && unit != '\t' && unit != '\n' && unit != '\r' && unit != '\v' &&
           unit != '\f' && unit != 0x1A;
}

bool RefuseBinary(std::size_t offset, std::string* why) {
    *why =
        "the cue sheet holds binary data (a control byte at offset " + std::to_string(offset) + ")";
    return false;
}

// The words of one line: quoted values keep their spaces (a quote left open runs to the end of
// the line); `rest` of word k is the line from that word on, for the values that are whole
// lines (an unquoted file name with spaces, a remark's text).
struct Line {
    std::vector<std::string> words;
    std::vector<std::size_t> starts;  // where each word begins in `text`
    std::string text;
    std::string restFrom(std::size_t word) const {
        if (word >= starts.size())
            return std::string();
        if (text[starts[word]] == '"')
            return words[word];
        std::string rest = text.substr(starts[word]);
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
        return rest;
    }
};

Line SplitLine(std::string text) {
    Line line;
    line.text = std::move(text);
    const std::string& s = line.text;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i >= s.size())
            break;
        line.starts.push_back(i);
        std::string word;
        if (s[i] == '"') {
            const std::size_t close = s.find('"', i + 1);
            const std::size_t end = close == std::string::npos ? s.size() : close;
            word = s.substr(i + 1, end - i - 1);
            i = close == std::string::npos ? s.size() : close + 1;
        } else {
            const std::size_t start = i;
            while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
            word = s.substr(start, i - start);
        }
        line.words.push_back(std::move(word));
    }
    return line;
}

bool SameWord(const std::string& word, const char* keyword) {
    std::size_t i = 0;
    for (; keyword[i] != 0; ++i) {
        if (i >= word.size())
            return false;
        char c = word[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != keyword[i])
            return false;
    }
    return i == word.size();
}

// A number of at most `digits` decimal digits, nothing else.
bool ParseNumber(const std::string& text, std::size_t digits, std::int64_t* value) {
    if (text.empty() || text.size() > digits)
        return false;
    std::int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    *value = n;
    return true;
}

// mm:ss:ff as frames: minutes of up to five digits (an image far longer than a CD), seconds
// below 60, frames below 75.
bool ParsePosition(const std::string& text, std::int64_t* frames) {
    const std::size_t first = text.find(':');
    const std::size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos)
        return false;
    std::int64_t minutes = 0, seconds = 0, rest = 0;
    if (!ParseNumber(text.substr(0, first), 5, &minutes) ||
        !ParseNumber(text.substr(first + 1, second - first - 1), 2, &seconds) ||
        !ParseNumber(text.substr(second + 1), 2, &rest) || seconds >= 60 ||
        rest >= kCueFramesPerSecond)
        return false;
    *frames = (minutes * 60 + seconds) * kCueFramesPerSecond + rest;
    return true;
}

// The last part of a name that may carry folders of either system.
std::string LastPart(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string BaseOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

std::string Position(std::int64_t frames) {
    char text[64];
    const std::int64_t seconds = frames / kCueFramesPerSecond;
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60),
                  static_cast<long long>(frames % kCueFramesPerSecond));
    return text;
}

class SheetReader {
public:
    explicit SheetReader(CueSheet* out) : sheet(out) {}

    bool read(const std::string& text, std::string* why) {
        std::size_t i = 0;
        while (i < text.size()) {
            std::size_t end = i;
            while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
            ++lineNumber;
            if (!command(SplitLine(text.substr(i, end - i))))
                return refuse(why);
            // CR, LF and CR LF each end one line.
            i = end + 1;
            if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n')
                ++i;
        }
        if (!finishTrack())
            return refuse(why);
        if (sheet->tracks.empty()) {
            *why = "the cue sheet has no TRACK";
            return false;
        }
        return true;
    }

private:
    bool refuse(std::string* why) {
        *why = "line " + std::to_string(lineNumber) + " of the cue sheet: " + problem;
        return false;
    }
    bool fail(std::string text) {
        problem = std::move(text);
        return false;
    }
    CueTrack* current() { return sheet->tracks.empty() ? nullptr : &sheet->tracks.back(); }

    // A track is complete when the next one begins or the sheet ends.
    bool finishTrack() {
        CueTrack* track = current();
        if (track != nullptr && track->index1 < 0)
            return fail("track " + std::to_string(track->number) + " has no INDEX 01");
        return true;
    }

    // Text values of the disc before the first TRACK, of the track after it.
    std::string& field(std::string CueSheet::*disc, std::string CueTrack::*track) {
        CueTrack* t = current();
        return t != nullptr ? t->*track : sheet->*disc;
    }

    bool command(const Line& line) {
        if (line.words.empty())
            return true;
        const std::string& name = line.words[0];
        // Values are quoted, or the rest of the line ("PERFORMER The Band" is one value).
        const std::string value = line.restFrom(1);
        if (SameWord(name, "REM"))
            return remark(line);
        if (SameWord(name, "TITLE"))
            field(&CueSheet::title, &CueTrack::title) = value;
        else if (SameWord(name, "PERFORMER"))
            field(&CueSheet::performer, &CueTrack::performer) = value;
        else if (SameWord(name, "SONGWRITER"))
            field(&CueSheet::songwriter, &CueTrack::songwriter) = value;
        else if (SameWord(name, "CATALOG"))
            sheet->catalog = value;
        else if (SameWord(name, "ISRC")) {
            if (current() == nullptr)
                return fail("ISRC before any TRACK");
            current()->isrc = value;
        } else if (SameWord(name, "FILE"))
            return file(line);
        else if (SameWord(name, "TRACK"))
            return track(line);
        else if (SameWord(name, "INDEX"))
            return index(line);
        else if (SameWord(name, "PREGAP") || SameWord(name, "POSTGAP"))
            return gap(line, SameWord(name, "PREGAP"));
        // FLAGS, CDTEXTFILE and anything unknown: nothing a player of the audio needs.
        return true;
    }

    bool remark(const Line& line) {
        if (line.words.size() < 2)
            return true;
        const std::string& key = line.words[1];
        const std::string value = line.restFrom(2);
        if (SameWord(key, "GENRE"))
            sheet->genre = value;
        else if (SameWord(key, "DATE"))
            sheet->date = value;
        else if (SameWord(key, "COMMENT"))
            sheet->comment = value;
        else if (SameWord(key, "DISCID"))
            sheet->discId = value;
        else if (SameWord(key, "REPLAYGAIN_ALBUM_GAIN"))
            sheet->replayGain = value;
        else if (SameWord(key, "REPLAYGAIN_ALBUM_PEAK"))
            sheet->replayPeak = value;
        else if (SameWord(key, "REPLAYGAIN_TRACK_GAIN") && current() != nullptr)
            current()->replayGain = value;
        else if (SameWord(key, "REPLAYGAIN_TRACK_PEAK") && current() != nullptr)
            current()->replayPeak = value;
        return true;
    }

    // FILE name type: the name is quoted, or every word but the last (the type).
    bool file(const Line& line) {
        if (line.words.size() < 2)
            return fail("FILE without a name");
        std::string name;
        const bool quoted = line.text[line.starts[1]] == '"';
        if (quoted || line.words.size() == 2) {
            name = line.words[1];
        } else {
            name = line.text.substr(line.starts[1], line.starts.back() - line.starts[1]);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        }
        if (name.empty())
            return fail("FILE without a name");
        sheet->files.push_back(std::move(name));
        return true;
    }

    bool track(const Line& line) {
        if (sheet->files.empty())
            return fail("TRACK before any FILE");
        std::int64_t number = 0;
        if (line.words.size() < 2 || !ParseNumber(line.words[1], 2, &number) || number < 1)
            return fail("a track number runs from 1 to 99");
        const CueTrack* before = current();
        if (before != nullptr && number <= before->number)
            return fail("track " + std::to_string(number) + " follows track " +
                        std::to_string(before->number));
        if (!finishTrack())
            return false;
        CueTrack next;
        next.number = static_cast<int>(number);
        next.audio = line.words.size() < 3 || SameWord(line.words[2], "AUDIO");
        sheet->tracks.push_back(std::move(next));
        lastIndex = -1;
        return true;
    }

    bool index(const Line& line) {
        CueTrack* t = current();
        if (t == nullptr)
            return fail("INDEX before any TRACK");
        std::int64_t number = 0, frames = 0;
        if (line.words.size() < 3 || !ParseNumber(line.words[1], 2, &number))
            return fail("INDEX needs a number and a position");
        if (!ParsePosition(line.words[2], &frames))
            return fail("\"" + line.words[2] + "\" is not a position mm:ss:ff");
        if (number <= lastIndex)
            return fail("INDEX " + std::to_string(number) + " follows INDEX " +
                        std::to_string(lastIndex));
        const int fileIndex = static_cast<int>(sheet->files.size()) - 1;
        if (number == 0) {
            t->index0 = frames;
        } else if (number == 1) {
            // In a sheet of several files, a track's gap may end one file and its INDEX 01
            // begin the next; positions count from the start of the file they lie in.
            if (t->index0 > frames && indexFile == fileIndex)
                return fail("INDEX 01 at " + Position(frames) + " comes before INDEX 00");
            t->index1 = frames;
            t->file = fileIndex;
        }
        indexFile = fileIndex;
        lastIndex = number;
        return true;
    }

    bool gap(const Line& line, bool before) {
        CueTrack* t = current();
        std::int64_t frames = 0;
        if (t == nullptr)
            return fail("a gap before any TRACK");
        if (line.words.size() < 2 || !ParsePosition(line.words[1], &frames))
            return fail("a gap needs a position mm:ss:ff");
        (before ? t->pregap : t->postgap) = frames;
        return true;
    }

    CueSheet* sheet;
    int lineNumber = 0;
    std::int64_t lastIndex = -1;
    int indexFile = -1;
    std::string problem;
};

}  // namespace

bool DecodeCueText(const unsigned char* bytes, std::size_t size, std::string* text,
                   std::string* why) {
    text->clear();
    if (size > kMaxCueSheetBytes) {
        *why = "the cue sheet is larger than " + std::to_string(kMaxCueSheetBytes >> 10) + " KiB";
        return false;
    }
    const bool little = size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    const bool big = size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
    if (little || big) {
        std::u16string units;
        units.reserve(size / 2);
        for (std::size_t i = 2; i + 1 < size; i += 2) {
            const auto unit = static_cast<char16_t>(little ? bytes[i] | (bytes[i + 1] << 8)
                                                           : (bytes[i] << 8) | bytes[i + 1]);
            if (IsBinaryUnit(unit))
                return RefuseBinary(i, why);
            units.push_back(unit);
        }
        *text = EncodeUtf8(units.data(), units.size(), true);
        return true;
    }
    std::size_t start = 0;
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        start = 3;
    for (std::size_t i = start; i < size; ++i)
        if (IsBinaryUnit(bytes[i]))
            return RefuseBinary(i, why);
    const char* chars = reinterpret_cast<const char*>(bytes + start);
    if (start == 3 || IsUtf8(chars, size)) {
        // With its mark the text is UTF-8 whatever it holds: what is not becomes U+FFFD.
        std::size_t units = 0;
        *text = CleanUtf8(chars, size - start, SIZE_MAX, &units);
    } else {
        const std::u16string units = AnsiToUtf16(chars, size);
        *text = EncodeUtf8(units.data(), units.size(), true);
    }
    return true;
}

bool ReadCueSheet(const unsigned char* bytes, std::size_t size, CueSheet* sheet, std::string* why) {
    *sheet = CueSheet();
    std::string text;
    if (!DecodeCueText(bytes, size, &text, why))
        return false;
    SheetReader reader(sheet);
    if (reader.read(text, why))
        return true;
    *sheet = CueSheet();
    return false;
}

int FindCueFile(const CueSheet& sheet, const std::string& fileName) {
    const std::string name = LastPart(fileName);
    for (std::size_t i = 0; i < sheet.files.size(); ++i)
        if (SameName(LastPart(sheet.files[i]), name))
            return static_cast<int>(i);
    for (std::size_t i = 0; i < sheet.files.size(); ++i)
        if (SameName(BaseOf(LastPart(sheet.files[i])), BaseOf(name)))
            return static_cast<int>(i);
    return -1;
}

std::int64_t CueFramesToBlocks(std::int64_t frames, std::int32_t sampleRate) {
    if (sampleRate == 44100)
        return frames * 588;
    return frames * sampleRate / kCueFramesPerSecond;
}

bool SpansOfFile(const CueSheet& sheet, int file, std::int32_t sampleRate, std::int64_t totalBlocks,
                 std::vector<CueSpan>* spans, std::string* why) {
    spans->clear();
    std::int64_t previous = 0;
    if (sampleRate <= 0 || totalBlocks <= 0) {
        *why = "the audio has no blocks to divide into tracks";
        return false;
    }
    for (const CueTrack& track : sheet.tracks) {
        if (track.file != file)
            continue;
        const std::string name = "track " + std::to_string(track.number);
        if (!track.audio) {
            *why = name + " is data, not audio";
            spans->clear();
            return false;
        }
        // Positions have at most five digits of minutes: the product stays far inside 64 bits.
        const std::int64_t at = CueFramesToBlocks(track.index1, sampleRate);
        if (at >= totalBlocks) {
            *why = name + " starts at " + Position(track.index1) + ", past the end of the audio";
            spans->clear();
            return false;
        }
        if (!spans->empty() && at <= previous) {
            *why =
                name + " does not start after track " + std::to_string(spans->back().track->number);
            spans->clear();
            return false;
        }
        // Audio before the file's first track counts with it, so that the tracks cover it all.
        const std::int64_t start = spans->empty() ? 0 : at;
        previous = at;
        if (!spans->empty())
            spans->back().blocks = start - spans->back().firstBlock;
        spans->push_back(CueSpan{&track, start, totalBlocks - start});
    }
    if (spans->empty()) {
        *why = "the cue sheet has no track in this file";
        return false;
    }
    return true;
}

}  // namespace ape
