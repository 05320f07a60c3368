// apedec's tracks of a CD image: info's lines for them, and decoding them into files of their
// own, each from a seek to its first block to its last, so that the files joined are the
// image; the tracks are shared out among the threads asked for. Finding the tracks is the
// library's.
#include "tools/apedec/tracks.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/apedec/audio_output.h"
#include "tools/apedec/commands.h"
#include "tools/apedec/flac_meta.h"
#include "tools/apedec/frame_reports.h"
#include "tools/apedec/input.h"
#include "tools/apedec/output.h"
#include "tools/apedec/parallel_walk.h"
#include "tools/apedec/progress_bar.h"
#include "tools/apedec/safe_name.h"
#include "tools/apedec/system.h"
#include "tools/apedec/tool_common.h"

namespace apedec {
namespace {

namespace fs = std::filesystem;

void AddText(std::string& out, const char* name, const char* value) {
    // A value that is null or empty adds no line at all, so a missing field never shows as a bare
    // name.
    if (value != nullptr && value[0] != 0)
        out += Format("%s: %s\n", name, value);
}

// One output file of a track: where it goes and, once begun, its output.
struct TrackFile {
    qape_track track{};
    fs::path path;
    std::unique_ptr<AudioOutput> output;
    // Written under a temporary name beside `path`, put in its place once every track is.
    std::unique_ptr<OutputFile> place;
};

// A track's comments are the cue sheet's values for it and its disc; its pictures the image's.
OutputMeta MetaOf(const qape_disc& disc, const qape_track& track,
                  const std::vector<Picture>& pictures) {
    OutputMeta meta;
    meta.pictures = pictures;
    // Values the cue sheet lacks are left out altogether and never become empty comments.
    auto add = [&meta](const char* name, const char* value) {
        if (value != nullptr && value[0] != 0)
            meta.comments.emplace_back(name, value);
    };
    add("TITLE", track.title);
    // A track without a performer of its own takes the disc's; COMPOSER below falls back in the
    // same way.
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

// Decodes `blocks` blocks from `first` on one thread, frame by frame.
WalkResult DecodeSpan(qape_decoder* decoder, std::int64_t first, std::int64_t blocks,
                      const qape_format& format, const PcmSink& sink, const Progress& progress) {
    // A failed seek returns at once with no blocks counted, and writeTrack reports the error it
    // carries.
    WalkResult result;
    const qape_error seek = qape_seek(decoder, first);
    if (seek != QAPE_OK) {
        result.error = seek;
        return result;
    }
    const auto align = static_cast<std::size_t>(format.block_align);
    std::vector<unsigned char> buffer(static_cast<std::size_t>(kPieceBlocks) * align);
    while (result.blocks < blocks) {
        // Each request is cut to the blocks still owed, so the last piece stops at the track's end
        // even when the frame goes on into the next track.
        const auto want = static_cast<std::size_t>(std::min(kPieceBlocks, blocks - result.blocks));
        qape_frame frame{};
        const qape_error code = qape_decode_frame(decoder, buffer.data(), want * align, &frame);
        // AddPiece enters the piece in the result and says whether to go on. Nothing else here
        // advances result.blocks, so the end of the loop rests on it.
        if (!AddPiece(result, frame, code))
            break;
        if (!sink(buffer.data(), static_cast<std::size_t>(frame.blocks) * align)) {
            // Kept apart from a decoding error, so that writeTrack can tell a refused write from a
            // decoder that stopped.
            result.sinkFailed = true;
            break;
        }
        if (progress)
            progress(result.blocks, blocks);
    }
    CountFailures(result);
    return result;
}

// Writes the track files, each from a seek to its first block to its last, on as many threads
// as asked (each with a decoder of its own, taking the next track when done): every file is
// the same for any number of threads. Progress counts the blocks of all of them.
class TrackWriter {
public:
    // The files, disc, format, request and bar are held by reference and must outlive the writer.
    // `results` gets its full size here, so each worker can fill its own element without a lock
    // and without the vector moving.
    TrackWriter(std::vector<TrackFile>& files, const qape_disc& ofDisc, const qape_format& pcm,
                const TrackRequest& asked, std::vector<Picture> covers, ProgressBar& progress)
        : tracks(files),
          disc(ofDisc),
          format(pcm),
          request(asked),
          pictures(std::move(covers)),
          bar(progress),
          results(files.size()) {
        for (const TrackFile& t : files) total += t.track.blocks;
    }

    // Runs the workers; the first on `decoder`, the others on decoders of their own from
    // `openAnother`.
    void run(qape_decoder* decoder, const std::function<DecoderPtr()>& openAnother) {
        // There are never more workers than tracks: 2 tracks with 8 threads asked make 2 workers.
        // The calling thread is the first of them, so the loop starts at 1 and one worker needs no
        // extra thread.
        const std::size_t workers =
            std::min<std::size_t>(tracks.size(), static_cast<std::size_t>(request.threads));
        std::vector<std::thread> threads;
        for (std::size_t i = 1; i < workers; ++i)
            threads.emplace_back([this, &openAnother] {
                // The decoder is opened on the worker's own thread, so `openAnother` may be called
                // by several threads at once and must allow that.
                const DecoderPtr own = openAnother();
                if (!own) {
                    fail("a second decoder of the file cannot be opened");
                    return;
                }
                work(own.get());
            });
        // The calling thread takes tracks like the others and then waits for them. The join has to
        // come before returning, since the threads use `openAnother` by reference.
        work(decoder);
        for (std::thread& t : threads) t.join();
    }

    // The walks of every track as one, a frame cut by a track's start counted once.
    WalkResult combined() const {
        // Meaningful once run() has returned, as the workers fill `results` without a lock.
        WalkResult all;
        for (const WalkResult& r : results) {
            for (const FrameReport& f : r.frames) {
                // The results stand in track order, so the two parts of a divided frame are
                // neighbours. If one track ends with 400 blocks of frame 7 and the next starts
                // with 600 of it, one report of 1000 blocks remains, and it is ok only if both
                // parts were.
                if (!all.frames.empty() && all.frames.back().index == f.index) {
                    all.frames.back().ok = all.frames.back().ok && f.ok;
                    all.frames.back().blocks += f.blocks;
                } else {
                    all.frames.push_back(f);
                }
            }
            all.blocks += r.blocks;
            // The first error in track order is kept, whichever happened first in time.
            if (all.error == QAPE_OK)
                all.error = r.error;
        }
        // Counted on the merged list, so that a bad frame shared by two tracks is one failure and
        // not two.
        CountFailures(all);
        return all;
    }
    bool failed() const { return stop.load(); }
    // Read without the lock, so it may be called only after run() has joined its threads.
    const std::string& problem() const { return why; }

    // Removes every temporary file when the whole did not succeed: the files that were there
    // stay as they were.
    void removeAll() {
        // The output is destroyed before its temporary file is abandoned, in case it still holds
        // the file open. A track that no worker began has no place to abandon.
        for (TrackFile& t : tracks) {
            t.output.reset();
            if (t.place)
                t.place->abandon();
        }
    }
    // Puts every track file in its place; false, with the reason, when one cannot be.
    bool commitAll(std::string* reason) {
        // Meant to run only after every track was written. The first file that cannot be put in
        // place ends the loop, and its reason is taken before removeAll() goes over the places.
        for (TrackFile& t : tracks) {
            if (t.place && !t.place->commit()) {
                *reason = t.place->error();
                removeAll();
                return false;
            }
        }
        return true;
    }

private:
    void fail(const std::string& text) {
        // Only the first failure's words are kept. Once `stop` is set, the sinks of the other
        // workers refuse their data, and those workers come here too with a mere "writing failed",
        // which must not hide the real cause.
        const std::lock_guard<std::mutex> hold(lock);
        if (why.empty())
            why = text;
        stop = true;
    }

    void work(qape_decoder* decoder) {
        // The atomic increment gives each index to one worker. With 3 tracks and 2 workers, 0 and
        // 1 go out first, 2 to whoever is done sooner, and the 3 and 4 drawn next end both loops.
        for (std::size_t index = next++; index < tracks.size() && !stop; index = next++) {
            if (!writeTrack(decoder, tracks[index], &results[index]))
                return;
        }
    }

    bool writeTrack(qape_decoder* decoder, TrackFile& t, WalkResult* result) {
        std::string reason;
        t.output = request.flac ? MakeFlacOutput(request.flacLevel, &reason) : MakeWavOutput();
        t.place.reset(new OutputFile);
        // The place is opened before the output begins, because begin() writes to the temporary
        // name that the place provides.
        if (!t.place->openByName(t.path.u8string(), request.force)) {
            fail(t.place->error());
            return false;
        }
        // An output that could not be made is tested first; `reason` then already holds the words
        // from MakeFlacOutput.
        if (!t.output ||
            !t.output->begin(fs::u8path(t.place->temporaryName()), format, t.track.blocks,
                             MetaOf(disc, t.track, pictures), &reason)) {
            fail(t.path.u8string() + ": " + reason);
            return false;
        }
        // Progress arrives as this track's running count, while the bar needs the sum over all
        // tracks, so only the growth since the last call is added: counts of 100 and then 250 add
        // 100 and 150.
        std::int64_t shown = 0;
        *result = DecodeSpan(
            decoder, t.track.first_block, t.track.blocks, format,
            [this, &t](const unsigned char* data, std::size_t bytes) {
                // Checking `stop` here ends a long track at its next piece after another worker
                // failed, instead of at the track's end.
                return !stop && t.output->write(data, bytes);
            },
            [this, &shown](std::int64_t done, std::int64_t) {
                const std::int64_t all = (doneBlocks += done - shown);
                shown = done;
                // Workers share the one bar, which does no locking of its own.
                const std::lock_guard<std::mutex> hold(lock);
                bar.show(all, total);
            });
        if (result->error != QAPE_OK) {
            fail(std::string("decoding stopped: ") + qape_error_text(result->error));
            return false;
        }
        // finish() is called only when all the data was accepted. A refused write may leave no
        // reason, so general words stand in for it.
        if (result->sinkFailed || !t.output->finish(&reason)) {
            fail(t.path.u8string() + ": " + (reason.empty() ? "writing failed" : reason));
            return false;
        }
        // The finished output is released while other tracks are still being decoded; `place`
        // stays, because commitAll() needs it for the rename.
        t.output.reset();
        return true;
    }

    std::vector<TrackFile>& tracks;
    const qape_disc& disc;
    const qape_format& format;
    const TrackRequest& request;
    const std::vector<Picture> pictures;
    ProgressBar& bar;
    std::vector<WalkResult> results;
    // Set in the constructor and only read afterwards, so the workers need no lock for it.
    std::int64_t total = 0;
    std::atomic<std::int64_t> doneBlocks{0};
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex lock;  // the bar and the first failure's words
    std::string why;
};

}  // namespace

std::string TrackLines(qape_decoder* decoder) {
    std::string out;
    qape_disc disc{};
    char message[512] = "";
    const qape_error found = qape_get_disc(decoder, &disc, message, sizeof message);
    // Only a cue sheet that is there but cannot be followed gets a line; for any other failure the
    // result is empty.
    if (found == QAPE_ERROR_CUE_SHEET)
        out += Format("cueSheet: cannot be followed: %s\n", message);
    if (found != QAPE_OK)
        return out;
    out += Format("cueSheet: %s\n", disc.source);
    AddText(out, "disc title", disc.title);
    AddText(out, "disc performer", disc.performer);
    AddText(out, "disc date", disc.date);
    AddText(out, "disc genre", disc.genre);
    out += Format("tracks: %d\n", disc.tracks);
    for (std::int32_t i = 0; i < disc.tracks; ++i) {
        qape_track t{};
        // A track that cannot be read is left out of the lines, though the count above still
        // includes it.
        if (qape_get_track(decoder, i, &t) != QAPE_OK)
            continue;
        out += Format("track %02d: firstBlock %lld, blocks %lld, title %s", t.number,
                      static_cast<long long>(t.first_block), static_cast<long long>(t.blocks),
                      t.title);
        if (t.performer[0] != 0)
            out += Format(", performer %s", t.performer);
        if (t.isrc[0] != 0)
            out += Format(", isrc %s", t.isrc);
        out += "\n";
    }
    return out;
}

// Accepts one or two digits with a value of 1 to 99: "7" and "07" give 7, while "", "00", "100"
// and "+1" are refused. Zero has to be refused because DecodeTracks takes 0 to mean every track.
// *number changes only on success.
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

// Everything that can be checked beforehand (the input, the cue sheet, existing files, the FLAC
// encoder) is checked before a track is decoded. The files then get their final names only after
// all of them were written.
int DecodeTracks(const TrackRequest& request) {
    const char* input = request.input.c_str();
    Log log;
    const std::unique_ptr<Input> opened = Input::Open(request.input, Input::Purpose::Decode, log);
    // Shown before the test, so that the messages of a failed open are seen as well.
    log.show();
    if (!opened)
        return ExitFileFailed;
    qape_decoder* const decoder = opened->decoder();
    qape_disc disc{};
    qape_format format{};
    char message[512] = "";
    const qape_error found = qape_get_disc(decoder, &disc, message, sizeof message);
    if (found != QAPE_OK || qape_get_format(decoder, &format) != QAPE_OK) {
        WriteErr(
            Format("%s: %s\n", input,
                   found == QAPE_ERROR_NOT_FOUND
                       ? "no cue sheet: not in the tag, and no .cue beside it names this file"
                       : (std::string("the cue sheet cannot be followed: ") + message).c_str()));
        return ExitFileFailed;
    }

    const fs::path source = fs::u8path(request.input);
    // Without a folder asked for, the tracks go beside the input: "cd/image.ape" gives "cd". A
    // bare "image.ape" gives an empty path, the current folder, and then no folder is created
    // below.
    const fs::path folder =
        request.folder.empty() ? source.parent_path() : fs::u8path(request.folder);
    std::vector<TrackFile> files;
    for (std::int32_t i = 0; i < disc.tracks; ++i) {
        TrackFile t;
        if (qape_get_track(decoder, i, &t.track) != QAPE_OK)
            continue;
        if (request.only != 0 && t.track.number != request.only)
            continue;
        // Track 3 titled "Intro" becomes "03 - Intro.wav". A slash in a title turns into '_', so a
        // title cannot lead into another folder.
        t.path = folder / fs::u8path(TrackFileName(t.track.number, t.track.title,
                                                   request.flac ? ".flac" : ".wav"));
        std::error_code error;
        // Found out while the list is still being built, so a refusal leaves nothing half done on
        // disk.
        if (!request.force && fs::exists(t.path, error)) {
            WriteErr(Format("apedec: %s: already exists (use -f to overwrite)\n",
                            t.path.u8string().c_str()));
            return ExitFileFailed;
        }
        files.push_back(std::move(t));
    }
    if (files.empty()) {
        WriteErr(Format("%s: the cue sheet has no track %d\n", input, request.only));
        return ExitFileFailed;
    }
    std::error_code error;
    if (!folder.empty())
        fs::create_directories(folder, error);

    std::string why;
    // Makes an output only to see whether it can be made, so that a missing encoder or a bad level
    // is reported once and before any file is created.
    if (request.flac && !MakeFlacOutput(request.flacLevel, &why)) {
        WriteErr(Format("apedec: %s\n", why.c_str()));
        return ExitFileFailed;
    }
    ProgressBar bar(StderrIsTerminal());
    TrackWriter writer(files, disc, format, request,
                       request.flac ? TagPictures(decoder) : std::vector<Picture>(), bar);
    writer.run(decoder, [&opened] { return opened->openAnother(); });
    // The bar is removed before any of the lines below go to standard error, or they would run
    // into it.
    bar.finish();
    const WalkResult result = writer.combined();
    // One failed track discards them all, including those already written in full, so no partial
    // set of tracks is left under the final names.
    if (writer.failed()) {
        writer.removeAll();
        WriteErr("apedec: " + request.input + ": " + writer.problem() + "\n");
        return ExitFileFailed;
    }
    if (!writer.commitAll(&why)) {
        WriteErr("apedec: " + why + "\n");
        return ExitFileFailed;
    }
    for (const TrackFile& t : files)
        WriteErr(Format("%s: track %02d to %s, %lld blocks\n", input, t.track.number,
                        t.path.u8string().c_str(), static_cast<long long>(t.track.blocks)));
    WriteErr(Format("%s: %s, %zu tracks, %s\n", input,
                    result.failedFrames == 0 ? "decoded" : "decoded with damage", files.size(),
                    DescribeFrames(result).c_str()));
    // Damaged frames do not stop the writing: the files stay in place, and only the last line and
    // the exit status tell of the damage.
    return result.failedFrames == 0 ? ExitSuccess : ExitFrameFailed;
}

}  // namespace apedec
