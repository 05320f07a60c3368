// The public interface's tracks of a CD image: finds the cue sheet (the tag's "Cuesheet" item,
// else a .cue file beside the file that names it) once, and hands out the disc and its tracks
// in the interface's types. Reading the sheet and placing the tracks are the codec's.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "codec/api/qape_decoder.h"
#include "codec/container/cue_sheet.h"
#include "codec/container/tag_reader.h"
#include "codec/decode/decoder_queries.h"
#include "quillfen/ape.h"

namespace {

namespace fs = std::filesystem;

// Most .cue files of a folder that are read while looking for the one naming a file.
constexpr int kMostCueFiles = 64;

// Only the letters A to Z are folded, so the test does not depend on the locale and leaves UTF-8
// bytes above 0x7F alone: "Disc.CUE" passes. A file named just ".cue" does not, since the library
// sees no extension in such a name.
bool IsCueName(const fs::path& path) {
    std::string extension = path.extension().u8string();
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension == ".cue";
}

// The bytes of a file, or false for one that cannot be read or is larger than any sheet.
bool ReadSmallFile(const fs::path& path, std::vector<unsigned char>* bytes, std::string* why) {
    std::error_code error;
    // The overload with an error code does not throw on a missing file; it sets the error, which
    // becomes the reason in `why`.
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) {
        *why = "cannot be read";
        return false;
    }
    // Checked before the buffer is sized, so the limit bounds the memory one sheet can take.
    if (size > ape::kMaxCueSheetBytes) {
        *why =
            "the cue sheet is larger than " + std::to_string(ape::kMaxCueSheetBytes >> 10) + " KiB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    bytes->resize(static_cast<std::size_t>(size));
    // Fails when the file did not open, and also when it has become shorter than the size asked
    // above. An empty file that opens gives true with no bytes, so judging it is left to the
    // parser.
    if (!in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(size))) {
        *why = "cannot be read";
        return false;
    }
    return true;
}

// Takes `sheet` for the decoder's range: the file it names as `fileName`, or its only one.
void TakeSheet(qape_decoder& d, ape::CueSheet sheet, const std::string& fileName,
               std::string source) {
    qape_decoder::Disc& disc = d.disc;
    // The sheet moves to its lasting place first: the spans below are worked out from disc.sheet,
    // and each span leads back to a track, so they must not be made from the parameter, which dies
    // with this call.
    disc.sheet = std::move(sheet);
    disc.source = std::move(source);
    int file = ape::FindCueFile(disc.sheet, fileName);
    // This matters for sheets from the tag, where a lone file may carry another name, say after a
    // renaming. FromFolder passes on only sheets that already name the file.
    if (file < 0 && disc.sheet.files.size() == 1)
        file = 0;
    std::string why;
    if (file < 0) {
        disc.result = QAPE_ERROR_CUE_SHEET;
        disc.message = "the cue sheet names " + std::to_string(disc.sheet.files.size()) +
                       " files and none of them is " + fileName;
    } else if (!ape::SpansOfFile(disc.sheet, file, d.format.sample_rate, d.facts.total_blocks,
                                 &disc.spans, &why)) {
        disc.result = QAPE_ERROR_CUE_SHEET;
        disc.message = why;
    } else {
        disc.result = QAPE_OK;
    }
}

// True means that the tag settled the matter, even by a refused sheet, and FindDisc then leaves
// the folder alone. False means that there is no tag, no such item, or one that is not text or is
// empty.
bool FromTag(qape_decoder& d, const std::string& fileName) {
    ape::TagReader* tags = d.decoder->tags();
    if (tags == nullptr)
        return false;
    const ape::TagField* field = tags->Field(tags->IndexOfField(u"Cuesheet"));
    if (field == nullptr || !field->IsText() || field->valueLength <= 0)
        return false;
    ape::CueSheet sheet;
    std::string why;
    if (!ape::ReadCueSheet(field->value.get(), static_cast<std::size_t>(field->valueLength), &sheet,
                           &why)) {
        // A refusal is recorded here because TakeSheet, which otherwise sets the result, is not
        // reached.
        d.disc.result = QAPE_ERROR_CUE_SHEET;
        d.disc.message = "the tag's cue sheet: " + why;
        d.disc.source = "tag";
        return true;
    }
    TakeSheet(d, std::move(sheet), fileName, "tag");
    return true;
}

// The .cue files beside the file: Album.cue and Album.ape.cue first, then the folder's others.
std::vector<fs::path> CueFilesBeside(const fs::path& file) {
    std::vector<fs::path> names;
    const fs::path folder = file.parent_path();
    // For Music/Album.ape these two are Music/Album.cue and Music/Album.ape.cue. They are listed
    // without a look at whether they exist, and must stay at places 0 and 1, which FromFolder
    // treats differently from the rest.
    names.push_back(folder / fs::u8path(file.stem().u8string() + ".cue"));
    names.push_back(folder / fs::u8path(file.filename().u8string() + ".cue"));
    std::error_code error;
    // A bare file name has an empty parent path, which cannot be listed, so "." stands in for it.
    // The names returned are still built from the empty folder and get no "./" in front.
    fs::directory_iterator entries(folder.empty() ? fs::path(".") : folder, error);
    int seen = 0;
    // The limit counts .cue entries, not all entries, so the list holds at most 2 + 64 names. An
    // error while listing ends the loop and keeps what was found so far.
    for (; !error && entries != fs::directory_iterator() && seen < kMostCueFiles;
         entries.increment(error)) {
        const fs::path& path = entries->path();
        if (!IsCueName(path))
            continue;
        ++seen;
        const std::string name = path.filename().u8string();
        // The comparison is exact, so a name that differs only in case is listed as a further
        // candidate.
        if (name != names[0].filename().u8string() && name != names[1].filename().u8string())
            names.push_back(folder / path.filename());
    }
    return names;
}

// Leaves its outcome in d.disc: the first candidate that parses and names the file wins. Without
// one, the result stays "not found" or is the first refusal noted on the way.
void FromFolder(qape_decoder& d, const fs::path& file, const std::string& fileName) {
    const std::vector<fs::path> candidates = CueFilesBeside(file);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        std::error_code error;
        if (!fs::is_regular_file(candidates[i], error))
            continue;
        std::vector<unsigned char> bytes;
        std::string why;
        ape::CueSheet sheet;
        const bool read = ReadSmallFile(candidates[i], &bytes, &why) &&
                          ape::ReadCueSheet(bytes.data(), bytes.size(), &sheet, &why);
        const std::string source = candidates[i].u8string();
        if (!read) {
            // A sheet named after the file is meant for it: its refusal is the answer. Others
            // in the folder may belong to other files.
            if (i < 2 && d.disc.result == QAPE_ERROR_NOT_FOUND) {
                // Only the first refusal is kept, as the result is no longer "not found"
                // afterwards. The search still goes on, because a later sheet that names the file
                // replaces the refusal.
                d.disc.result = QAPE_ERROR_CUE_SHEET;
                d.disc.message = source + ": " + why;
                d.disc.source = source;
            }
            continue;
        }
        // A readable sheet that names other files is passed over without an error, even one called
        // Album.cue.
        if (ape::FindCueFile(sheet, fileName) < 0)
            continue;
        // Clears the message and result of an earlier refusal, since TakeSheet writes no message
        // on success. The reset also clears `read`, which has to be set again.
        d.disc = qape_decoder::Disc();
        d.disc.read = true;
        TakeSheet(d, std::move(sheet), fileName, source);
        return;
    }
}

void FindDisc(qape_decoder& d) {
    qape_decoder::Disc& disc = d.disc;
    if (disc.read)
        return;
    // Set before the search, so that a failed one is not repeated either. Later calls leave the
    // disc as it is, which keeps the text pointers handed out from it valid.
    disc.read = true;
    if (d.linkFile)
        return;
    fs::path file;
    std::string fileName;
    if (!d.path.empty()) {
        file = fs::u8path(d.path);
        fileName = file.filename().u8string();
    }
    // Input without a name still has its tag asked, with an empty file name; only the folder
    // search needs a path.
    if (FromTag(d, fileName) || d.path.empty())
        return;
    FromFolder(d, file, fileName);
}

}  // namespace

extern "C" {

qape_error qape_get_disc(qape_decoder* decoder, qape_disc* disc, char* message,
                         std::size_t message_size) {
    // Emptied before the argument check, so the caller can print the message after any return.
    if (message != nullptr && message_size > 0)
        message[0] = 0;
    if (decoder == nullptr || disc == nullptr)
        return QAPE_ERROR_ARGUMENT;
    FindDisc(*decoder);
    const qape_decoder::Disc& found = decoder->disc;
    if (found.result != QAPE_OK) {
        // When no sheet was found at all, the stored message is empty and the result alone tells
        // why. `*disc` is left untouched on this path.
        if (message != nullptr && message_size > 0)
            std::snprintf(message, message_size, "%s", found.message.c_str());
        return found.result;
    }
    const ape::CueSheet& sheet = found.sheet;
    *disc = qape_disc{static_cast<std::int32_t>(found.spans.size()),
                      sheet.title.c_str(),
                      sheet.performer.c_str(),
                      sheet.songwriter.c_str(),
                      sheet.date.c_str(),
                      sheet.genre.c_str(),
                      sheet.comment.c_str(),
                      sheet.discId.c_str(),
                      sheet.catalog.c_str(),
                      sheet.replayGain.c_str(),
                      sheet.replayPeak.c_str(),
                      found.source.c_str()};
    return QAPE_OK;
}

qape_error qape_get_track(qape_decoder* decoder, std::int32_t index, qape_track* track) {
    if (decoder == nullptr || track == nullptr)
        return QAPE_ERROR_ARGUMENT;
    // Makes the call independent of qape_get_disc: whichever comes first does the search.
    FindDisc(*decoder);
    const qape_decoder::Disc& found = decoder->disc;
    if (found.result != QAPE_OK)
        return found.result;
    // The index counts this file's spans from 0 and is not the track number: with three spans, 0
    // to 2 are valid, whatever numbers the sheet gives them.
    if (index < 0 || static_cast<std::size_t>(index) >= found.spans.size())
        return QAPE_ERROR_ARGUMENT;
    const ape::CueSpan& span = found.spans[static_cast<std::size_t>(index)];
    // The texts handed out point into the kept sheet and are not copies. The pregap is held in cue
    // frames, 75 to the second, and is converted to blocks at the file's sample rate: 150 frames
    // at 44100 Hz are 88200 blocks.
    const ape::CueTrack& t = *span.track;
    *track = qape_track{t.number,
                        t.title.c_str(),
                        t.performer.c_str(),
                        t.songwriter.c_str(),
                        t.isrc.c_str(),
                        t.replayGain.c_str(),
                        t.replayPeak.c_str(),
                        span.firstBlock,
                        span.blocks,
                        ape::CueFramesToBlocks(t.pregap, decoder->format.sample_rate)};
    return QAPE_OK;
}

}  // extern "C"
