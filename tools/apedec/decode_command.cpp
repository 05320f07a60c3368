// apedec decode: APE and link files back to WAV files, header and trailing data as each file
// stores them (or as the decoder synthesises them), the PCM frame by frame in between. Any
// number of inputs; each output goes beside its input, to -o FILE for one input, or into the
// folder -o DIR (--output-dir) names. Inputs, outputs and the batch are in files of their own.
#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "quillfen/ape.h"
#include "tools/apedec/batch.h"
#include "tools/apedec/commands.h"
#include "tools/apedec/flac_convert.h"
#include "tools/apedec/input.h"
#include "tools/apedec/output.h"
#include "tools/apedec/parallel_walk.h"
#include "tools/apedec/progress_bar.h"
#include "tools/apedec/system.h"
#include "tools/apedec/tracks.h"

namespace {

using apedec::Log;
using apedec::Outcome;

const char kUsage[] =
    "usage: apedec decode [-o OUT | --output-dir DIR] [-f] [-q] [--threads N]\n"
    "                     [--tracks | --track N] [--format wav|flac] [--flac-level N] FILE...\n";

// RunDecode's option callbacks fill this in while the command line is read. PlanOutputs may still
// turn outputIsFolder on, so the flag is final only after that call.
struct Options {
    apedec::BatchOptions batch;
    std::string output;  // -o: a file, "-" or a folder
    bool outputIsFolder = false;
    bool force = false;
    bool tracks = false;  // --tracks or --track N: files of the cue sheet's tracks
    // Stays 0 when --tracks is given without --track, so 0 stands for no single track chosen.
    int track = 0;
    bool flac = false;  // --format flac, or an output name ending in .flac
    int flacLevel = 8;
};

// The name part of `path` without its extension (the text after its last '.').
std::string StemOf(const std::string& path) {
    // The folder part is cut off before the dot is looked for, so a dot in a folder name does not
    // count: "a.b/song" gives "song", not "a".
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // Only the last extension goes, so "song.live.ape" gives "song.live". A dot in first place
    // belongs to the name, and ".ape" stays whole rather than becoming an empty stem.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// FILE with its extension replaced by `extension`, or that appended when it has none.
std::string BesideInput(const std::string& input, const std::string& extension) {
    // The folder keeps its separator, so the parts join without adding one: "music/song.ape" with
    // ".wav" gives "music/song.wav". An input without a separator gets an empty folder and a name
    // relative to the current directory.
    const std::size_t slash = input.find_last_of("/\\");
    const std::string folder =
        slash == std::string::npos ? std::string() : input.substr(0, slash + 1);
    return folder + StemOf(input) + extension;
}

// Both kinds of slash count, as they do in StemOf and BesideInput. An empty path is false, which
// also keeps back() from being called on it.
bool EndsWithSeparator(const std::string& path) {
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

// The output of each input, or false after the usage line or an error.
bool PlanOutputs(Options& options, const std::string& extension, std::vector<std::string>* targets,
                 int* status) {
    // On success `targets` holds one name per input in the same order, so callers pair the two by
    // index. On false, `status` holds the exit status and `targets` may be partly filled, so the
    // caller must return without using it.
    const std::vector<std::string>& inputs = options.batch.inputs;
    const bool several = inputs.size() > 1;
    if (!options.output.empty() && !options.outputIsFolder) {
        // "-" is settled first, so it is never taken for the name of a folder.
        if (options.output == "-") {
            if (several) {
                apedec::WriteErr(std::string("apedec decode: -o - takes one input\n") + kUsage);
                *status = ExitUsage;
                return false;
            }
        } else if (several || EndsWithSeparator(options.output) ||
                   apedec::KindOf(options.output) == apedec::PathKind::Directory) {
            // Written back into the caller's options, so the steps below treat -o like
            // --output-dir. For example, "-o out a.ape b.ape" makes "out" a folder even when
            // nothing of that name exists yet.
            options.outputIsFolder = true;
        }
    }
    std::string folder;
    if (options.outputIsFolder) {
        folder = options.output;
        // The folder is made before the first input is opened, so a bad path ends the command with
        // one message instead of one for each file.
        if (!apedec::MakeDirectory(folder)) {
            apedec::WriteErr("apedec: " + folder + ": cannot be made a folder (" +
                             apedec::SystemReason(errno) + ")\n");
            *status = ExitFileFailed;
            return false;
        }
        // "out" and "out/" both lead to "out/song.wav"; without this step the first would give
        // "outsong.wav".
        if (!EndsWithSeparator(folder))
            folder += '/';
    }
    for (const std::string& input : inputs) {
        if (options.outputIsFolder) {
            // A name in the folder is built from the input's stem, and "-" has none to offer.
            if (input == "-") {
                apedec::WriteErr(
                    std::string("apedec decode: standard input has no name to write into a "
                                "folder; give -o FILE or -o -\n") +
                    kUsage);
                *status = ExitUsage;
                return false;
            }
            targets->push_back(folder + StemOf(input) + extension);
        } else if (!options.output.empty()) {
            // Several inputs cannot get here: with -o they were refused for "-" or switched to a
            // folder above. One name is therefore never handed to two inputs by this branch.
            targets->push_back(options.output);
        } else {
            // Without any output option, standard input goes to standard output and a named input
            // gets its output beside it.
            targets->push_back(input == "-" ? "-" : BesideInput(input, extension));
        }
    }
    return true;
}

// Decodes one input to one target and puts its messages in `log`. The WAV file is built strictly
// in order, header, PCM, trailer, and is committed only after all three went through; the failures
// in between abandon it.
Outcome DecodeOne(const std::string& name, const std::string& target, const Options& options,
                  std::int32_t threads, apedec::ProgressBar* bar, Log& log) {
    // The input is opened before the output, so an input that cannot be read leaves the target
    // alone.
    const std::unique_ptr<apedec::Input> input =
        apedec::Input::Open(name, apedec::Input::Purpose::Decode, log);
    if (!input)
        return Outcome::Failed;

    apedec::OutputFile out;
    if (!out.open(target, options.force)) {
        log.err("apedec: " + out.error() + "\n");
        return Outcome::Failed;
    }
    // The stored sizes are hostile numbers too: the file must be able to hold them.
    const void* header = nullptr;
    const void* trailer = nullptr;
    std::size_t headerSize = 0, trailerSize = 0;
    // Both blocks are fetched before the first byte is written. A bad trailer is thus found now
    // and not after the whole file has been decoded.
    const qape_error headerResult = qape_get_wav_header(input->decoder(), &header, &headerSize);
    const qape_error trailerResult = qape_get_wav_trailer(input->decoder(), &trailer, &trailerSize);
    if (headerResult != QAPE_OK || trailerResult != QAPE_OK) {
        log.err(name + ": " +
                (headerResult == QAPE_ERROR_HEADER || trailerResult == QAPE_ERROR_HEADER
                     ? "the stored WAV header or trailing sizes do not fit the file\n"
                     : "the stored WAV header or trailing bytes cannot be read\n"));
        out.abandon();
        return Outcome::Failed;
    }
    // When the header cannot be written the walk is skipped, and the check of out.error() after
    // this block deals with the failure.
    apedec::WalkResult result;
    if (out.write(header, headerSize)) {
        // A plain pointer for the callback that opens further decoders; `input` keeps ownership
        // and lives until this function returns.
        apedec::Input* source = input.get();
        result = apedec::DecodeRangeParallel(
            input->decoder(), [source] { return source->openAnother(); }, threads,
            [&out](const unsigned char* data, std::size_t bytes) { return out.write(data, bytes); },
            [bar](std::int64_t done, std::int64_t total) {
                // Null in a batch of several files, where RunDecode gives the bar to RunBatch to
                // count files instead.
                if (bar != nullptr)
                    bar->show(done, total);
            });
        if (bar != nullptr)
            bar->finish();
    }
    // An error left by the header or by the walk is looked at first, so the trailer is not added
    // to an output that has already failed.
    if (!out.error().empty() || !out.write(trailer, trailerSize)) {
        log.err("apedec: " + out.error() + "\n");
        out.abandon();
        return Outcome::Failed;
    }
    // Commit is tried only when the walk reached its end without an error; a stopped walk falls
    // through to the branch below, which abandons the output.
    if (result.error == QAPE_OK && !out.commit()) {
        log.err("apedec: " + out.error() + "\n");
        return Outcome::Failed;
    }
    if (result.error != QAPE_OK) {
        // Decoding stopped before the end: no WAV file is better than a short one.
        apedec::ReportError(log, name, apedec::StatusOf(result.error));
        out.abandon();
        return Outcome::Failed;
    }
    // Frames that failed their check do not stop the walk, so the file is complete and kept. A
    // note on the input counts as damage too, even when no frame failed.
    const bool damaged = result.failedFrames > 0 || !input->note().empty();
    // Quiet mode drops only the line of a good file; damage is still reported.
    if (damaged || !options.batch.quiet)
        log.err(apedec::Format("%s: %s to %s, %s, %lld blocks\n", name.c_str(),
                               damaged ? "decoded with damage" : "decoded", out.shownName().c_str(),
                               apedec::DescribeFrames(result).c_str(),
                               static_cast<long long>(result.blocks)));
    return damaged ? Outcome::Damaged : Outcome::Ok;
}

}  // namespace

// Chooses one of three paths once the options are read: tracks first, then FLAC, then WAV. The
// first two handle the inputs one after another, each with the whole thread count, while WAV
// inputs go to RunBatch, which shares the threads between files. The callbacks hold `options` by
// reference and write straight into it.
int RunDecode(const Arguments& args) {
    Options options;
    const std::vector<apedec::CommandOption> own = {
        {"--force", "-f", false,
         [&](const std::string&) {
             options.force = true;
             return true;
         }},
        {"--output", "-o", true,
         [&](const std::string& value) {
             // -o and --output-dir share one field, and each sets the flag as well, so the last
             // one given wins: "--output-dir d -o f.wav" means the file f.wav.
             options.output = value;
             options.outputIsFolder = false;
             return true;
         }},
        {"--output-dir", nullptr, true,
         [&](const std::string& value) {
             options.output = value;
             options.outputIsFolder = true;
             return true;
         }},
        {"--tracks", nullptr, false,
         [&](const std::string&) {
             options.tracks = true;
             return true;
         }},
        {"--track", nullptr, true,
         [&](const std::string& value) {
             options.tracks = true;
             if (apedec::ParseTrackNumber(value.c_str(), &options.track))
                 return true;
             apedec::WriteErr(std::string("apedec decode: --track takes a number from 1 to 99\n") +
                              kUsage);
             return false;
         }},
        {"--format", nullptr, true,
         [&](const std::string& value) {
             if (value == "wav" || value == "flac") {
                 // Assigned rather than only switched on, so a later "--format wav" takes back an
                 // earlier "--format flac".
                 options.flac = value == "flac";
                 return true;
             }
             apedec::WriteErr(std::string("apedec decode: --format takes wav or flac\n") + kUsage);
             return false;
         }},
        {"--flac-level", nullptr, true,
         [&](const std::string& value) {
             if (apedec::ParseFlacLevel(value.c_str(), &options.flacLevel))
                 return true;
             apedec::WriteErr(
                 std::string("apedec decode: --flac-level takes a level from 0 to 8\n") + kUsage);
             return false;
         }},
    };
    if (!apedec::ParseCommandLine(args, own, kUsage, &options.batch))
        return ExitUsage;
    if (options.tracks) {
        // Each image's tracks into the folder -o names (default: the image's own folder).
        if (options.output == "-") {
            apedec::WriteErr("apedec decode: tracks go to a folder, not to standard output\n");
            return ExitUsage;
        }
        apedec::BatchCounts counts;
        // A failed image does not stop those after it. Each status becomes one count: statuses 0,
        // 3 and 1 give one ok, one damaged and one failed, and the command then returns 1.
        for (const std::string& input : options.batch.inputs) {
            const int status =
                apedec::DecodeTracks({input, options.output, options.force, options.batch.threads,
                                      options.track, options.flac, options.flacLevel});
            (status == ExitSuccess       ? counts.ok
             : status == ExitFrameFailed ? counts.damaged
                                         : counts.failed)++;
        }
        apedec::ShowTotal(counts, options.batch.quiet, "could not be decoded");
        return apedec::ExitStatusOf(counts);
    }
    // The name is tested only for -o: a folder given with --output-dir may end in .flac without
    // choosing the format. An empty output is too short to match.
    if (options.flac || (!options.outputIsFolder && apedec::IsFlacName(options.output))) {
        // The encoder writes the MD5 signature into the file's first block at the end.
        if (options.output == "-") {
            apedec::WriteErr("apedec decode: FLAC goes to a file, not to standard output\n");
            return ExitUsage;
        }
        std::vector<std::string> targets;
        int status = ExitSuccess;
        if (!PlanOutputs(options, ".flac", &targets, &status))
            return status;
        apedec::BatchCounts counts;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const int result =
                apedec::DecodeToFlac({options.batch.inputs[i], targets[i], options.force,
                                      options.batch.threads, options.flacLevel});
            (result == ExitSuccess       ? counts.ok
             : result == ExitFrameFailed ? counts.damaged
                                         : counts.failed)++;
        }
        apedec::ShowTotal(counts, options.batch.quiet, "could not be decoded");
        return apedec::ExitStatusOf(counts);
    }
    std::vector<std::string> targets;
    int status = ExitSuccess;
    if (!PlanOutputs(options, ".wav", &targets, &status))
        return status;

    // Two inputs with one output name: the later one is refused rather than written over the
    // earlier one's output.
    std::vector<bool> refused(targets.size(), false);
    // Names are compared as text. With --output-dir out, "a/song.ape" and "b/song.ape" both give
    // "out/song.wav"; the second insert reports false and that input is refused, while the first
    // is decoded.
    std::set<std::string> taken;
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (targets[i] != "-" && !taken.insert(targets[i]).second)
            refused[i] = true;

    const std::vector<std::string>& inputs = options.batch.inputs;
    // The bar is off in quiet mode and when standard error is not a terminal, so redirected
    // messages are not mixed with it.
    apedec::ProgressBar bar(!options.batch.quiet && apedec::StderrIsTerminal());
    // Decides who drives the bar: the single file's frames or the batch's file count, never both.
    const bool one = inputs.size() == 1;
    const apedec::BatchCounts counts = apedec::RunBatch(
        inputs.size(), options.batch.threads,
        [&](std::size_t i, std::int32_t threads, Log& log) {
            // Refused here and not before the batch, so the message takes the input's place in the
            // order and the input counts as failed. `refused` was filled before the batch began
            // and is only read by the workers.
            if (refused[i]) {
                log.err("apedec: " + targets[i] + ": also the output of an earlier input; " +
                        inputs[i] + " is not decoded\n");
                return Outcome::Failed;
            }
            return DecodeOne(inputs[i], targets[i], options, threads, one ? &bar : nullptr, log);
        },
        one ? nullptr : &bar);
    apedec::ShowTotal(counts, options.batch.quiet, "could not be decoded");
    return apedec::ExitStatusOf(counts);
}
