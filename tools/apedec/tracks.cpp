// apedec's tracks of a CD image: info's lines for them, and decoding them into files of their
// own. The whole image is decoded once (on the threads asked for) and its PCM cut at the
// tracks' first blocks, so that the files joined are the image; one track alone is decoded
// from a seek to its first block. Finding the tracks is the library's.
#include "tools/apedec/tracks.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "tools/apedec/audio_output.h"
#include "tools/apedec/commands.h"
#include "tools/apedec/frame_walk.h"
#include "tools/apedec/parallel_walk.h"
#include "tools/apedec/progress_bar.h"
#include "tools/apedec/safe_name.h"
#include "tools/apedec/tool_common.h"

namespace apedec {
namespace {

namespace fs = std::filesystem;

void PrintText(const char* name, const char* value) {
    if (value != nullptr && value[0] != 0)
        std::printf("%s: %s\n", name, value);
}

// One output file of a track: where it goes and, once begun, its stream and format.
struct TrackFile {
    qape_track track{};
    fs::path path;
    std::FILE* file = nullptr;
    std::unique_ptr<AudioOutput> output;
    std::int64_t left = 0;  // blocks still to be written
};

OutputMeta MetaOf(const qape_disc& disc, const qape_track& track) {
    OutputMeta meta;
    auto add = [&meta](const char* name, const char* value) {
        if (value != nullptr && value[0] != 0)
            meta.comments.emplace_back(name, value);
    };
    add("TITLE", track.title);
    add("ARTIST", track.performer[0] != 0 ? track.performer : disc.performer);
    add("ALBUM", disc.title);
    add("ALBUMARTIST", disc.performer);
    add("COMPOSER", track.songwriter[0] != 0 ? track.songwriter : disc.songwriter);
    add("DATE", disc.date);
    add("GENRE", disc.genre);
    add("COMMENT", disc.comment);
    add("TRACKNUMBER", std::to_string(track.number).c_str());
    add("TRACKTOTAL", std::to_string(disc.tracks).c_str());
    add("ISRC", track.isrc);
    add("CATALOGNUMBER", disc.catalog);
    add("REPLAYGAIN_TRACK_GAIN", track.replay_gain);
    add("REPLAYGAIN_TRACK_PEAK", track.replay_peak);
    add("REPLAYGAIN_ALBUM_GAIN", disc.replay_gain);
    add("REPLAYGAIN_ALBUM_PEAK", disc.replay_peak);
    return meta;
}

// Cuts the image's PCM into the track files, opening each at its first block and finishing
// it after its last.
class TrackSplitter {
public:
    TrackSplitter(std::vector<TrackFile>& files, const qape_disc& ofDisc, const qape_format& pcm)
        : tracks(files), disc(ofDisc), format(pcm) {}

    bool take(const unsigned char* data, std::size_t bytes) {
        const auto align = static_cast<std::size_t>(format.block_align);
        while (bytes > 0) {
            if (current >= tracks.size())
                return fail("more audio than the tracks hold");
            TrackFile& t = tracks[current];
            if (t.file == nullptr && !begin(t))
                return false;
            const std::size_t part = std::min(bytes, static_cast<std::size_t>(t.left) * align);
            if (!t.output->write(data, part))
                return fail("cannot be written");
            t.left -= static_cast<std::int64_t>(part / align);
            data += part;
            bytes -= part;
            if (t.left == 0 && !end(t))
                return false;
        }
        return true;
    }
    // Finishes what is open and removes every file begun when the whole did not succeed.
    void close(bool keep) {
        for (TrackFile& t : tracks) {
            if (t.file != nullptr) {
                std::fclose(t.file);
                t.file = nullptr;
            }
            if (!keep && t.output) {
                std::error_code error;
                fs::remove(t.path, error);
            }
        }
    }
    const std::string& problem() const { return why; }
    std::size_t done() const { return current; }

private:
    bool fail(const std::string& text) {
        if (why.empty())
            why = text;
        return false;
    }
    bool begin(TrackFile& t) {
        t.file = OpenForWriting(t.path);
        if (t.file == nullptr)
            return fail(t.path.u8string() + ": cannot be written");
        t.output = MakeWavOutput();
        std::string reason;
        if (!t.output->begin(t.file, format, t.track.blocks, MetaOf(disc, t.track), &reason))
            return fail(t.path.u8string() + ": " + reason);
        t.left = t.track.blocks;
        return true;
    }
    bool end(TrackFile& t) {
        std::string reason;
        const bool finished = t.output->finish(&reason);
        const bool closed = std::fclose(t.file) == 0;
        t.file = nullptr;
        if (!finished || !closed)
            return fail(t.path.u8string() + ": " + (reason.empty() ? "writing failed" : reason));
        ++current;
        return true;
    }

    std::vector<TrackFile>& tracks;
    const qape_disc& disc;
    const qape_format& format;
    std::size_t current = 0;
    std::string why;
};

// Decodes `blocks` blocks from `first` on one thread, frame by frame.
WalkResult DecodeSpan(qape_decoder* decoder, std::int64_t first, std::int64_t blocks,
                      const qape_format& format, const PcmSink& sink, const Progress& progress) {
    WalkResult result;
    const qape_error seek = qape_seek(decoder, first);
    if (seek != QAPE_OK) {
        result.error = seek;
        return result;
    }
    const auto align = static_cast<std::size_t>(format.block_align);
    std::vector<unsigned char> buffer(static_cast<std::size_t>(kPieceBlocks) * align);
    while (result.blocks < blocks) {
        const auto want = static_cast<std::size_t>(std::min(kPieceBlocks, blocks - result.blocks));
        qape_frame frame{};
        const qape_error code = qape_decode_frame(decoder, buffer.data(), want * align, &frame);
        if (!AddPiece(result, frame, code))
            break;
        if (!sink(buffer.data(), static_cast<std::size_t>(frame.blocks) * align)) {
            result.sinkFailed = true;
            break;
        }
        if (progress)
            progress(result.blocks, blocks);
    }
    CountFailures(result);
    return result;
}

}  // namespace

void PrintTracks(qape_decoder* decoder) {
    qape_disc disc{};
    char message[512] = "";
    const qape_error found = qape_get_disc(decoder, &disc, message, sizeof message);
    if (found == QAPE_ERROR_CUE_SHEET)
        std::printf("cueSheet: cannot be followed: %s\n", message);
    if (found != QAPE_OK)
        return;
    std::printf("cueSheet: %s\n", disc.source);
    PrintText("disc title", disc.title);
    PrintText("disc performer", disc.performer);
    PrintText("disc date", disc.date);
    PrintText("disc genre", disc.genre);
    std::printf("tracks: %d\n", disc.tracks);
    for (std::int32_t i = 0; i < disc.tracks; ++i) {
        qape_track t{};
        if (qape_get_track(decoder, i, &t) != QAPE_OK)
            continue;
        std::printf("track %02d: firstBlock %lld, blocks %lld, title %s", t.number,
                    static_cast<long long>(t.first_block), static_cast<long long>(t.blocks),
                    t.title);
        if (t.performer[0] != 0)
            std::printf(", performer %s", t.performer);
        if (t.isrc[0] != 0)
            std::printf(", isrc %s", t.isrc);
        std::printf("\n");
    }
}

bool ParseTrackNumber(const char* text, int* number) {
    int value = 0;
    std::size_t digits = 0;
    for (; text[digits] != 0; ++digits) {
        if (text[digits] < '0' || text[digits] > '9' || digits >= 2)
            return false;
        value = value * 10 + (text[digits] - '0');
    }
    if (digits == 0 || value < 1)
        return false;
    *number = value;
    return true;
}

int DecodeTracks(const TrackRequest& request) {
    const char* input = request.input.c_str();
    const DecoderPtr decoder = OpenForDecoding(input);
    if (!decoder)
        return ExitFileFailed;
    qape_disc disc{};
    qape_format format{};
    char message[512] = "";
    const qape_error found = qape_get_disc(decoder.get(), &disc, message, sizeof message);
    if (found != QAPE_OK || qape_get_format(decoder.get(), &format) != QAPE_OK) {
        std::fprintf(stderr, "%s: %s\n", input,
                     found == QAPE_ERROR_NOT_FOUND
                         ? "no cue sheet: not in the tag, and no .cue beside it names this file"
                         : (std::string("the cue sheet cannot be followed: ") + message).c_str());
        return ExitFileFailed;
    }

    const fs::path source = fs::u8path(Utf8Path(input));
    const fs::path folder = request.folder.empty() ? source.parent_path()
                                                   : fs::u8path(Utf8Path(request.folder.c_str()));
    std::vector<TrackFile> files;
    for (std::int32_t i = 0; i < disc.tracks; ++i) {
        TrackFile t;
        if (qape_get_track(decoder.get(), i, &t.track) != QAPE_OK)
            continue;
        if (request.only != 0 && t.track.number != request.only)
            continue;
        t.path = folder / fs::u8path(TrackFileName(t.track.number, t.track.title, ".wav"));
        std::error_code error;
        if (!request.force && fs::exists(t.path, error)) {
            std::fprintf(stderr, "apedec: %s: already exists (use -f to overwrite)\n",
                         t.path.u8string().c_str());
            return ExitFileFailed;
        }
        files.push_back(std::move(t));
    }
    if (files.empty()) {
        std::fprintf(stderr, "%s: the cue sheet has no track %d\n", input, request.only);
        return ExitFileFailed;
    }
    std::error_code error;
    if (!folder.empty())
        fs::create_directories(folder, error);

    TrackSplitter splitter(files, disc, format);
    const PcmSink sink = [&splitter](const unsigned char* data, std::size_t bytes) {
        return splitter.take(data, bytes);
    };
    ProgressBar bar(StderrIsTerminal());
    const Progress progress = [&bar](std::int64_t done, std::int64_t total) {
        bar.show(done, total);
    };
    const WalkResult result =
        request.only != 0
            ? DecodeSpan(decoder.get(), files[0].track.first_block, files[0].track.blocks, format,
                         sink, progress)
            : DecodeRangeParallel(decoder.get(), Utf8Path(input), request.threads, sink, progress);
    bar.finish();
    const bool complete =
        result.error == QAPE_OK && !result.sinkFailed && splitter.done() == files.size();
    splitter.close(complete);
    if (!complete) {
        if (!splitter.problem().empty())
            std::fprintf(stderr, "apedec: %s\n", splitter.problem().c_str());
        else
            ReportError(input,
                        StatusOf(result.error != QAPE_OK ? result.error : QAPE_ERROR_FAILED));
        return ExitFileFailed;
    }
    for (const TrackFile& t : files)
        std::fprintf(stderr, "%s: track %02d to %s, %lld blocks\n", input, t.track.number,
                     t.path.u8string().c_str(), static_cast<long long>(t.track.blocks));
    std::fprintf(stderr, "%s: %s, %zu tracks, %s\n", input,
                 result.failedFrames == 0 ? "decoded" : "decoded with damage", files.size(),
                 DescribeFrames(result).c_str());
    return result.failedFrames == 0 ? ExitSuccess : ExitFrameFailed;
}

}  // namespace apedec
