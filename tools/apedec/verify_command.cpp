// apedec verify: decodes each file without writing anything and checks every frame; one
// summary line per file, a line per frame with --frames, and a total for several files.
// Inputs and the batch (files side by side, their lines in order) are in files of their own.
#include <string>
#include <vector>

#include "tools/apedec/batch.h"
#include "tools/apedec/commands.h"
#include "tools/apedec/frame_reports.h"
#include "tools/apedec/input.h"
#include "tools/apedec/parallel_walk.h"
#include "tools/apedec/system.h"

namespace {

using apedec::Log;
using apedec::Outcome;

// Decodes each input while throwing the audio away, and reduces what the walk found to one of
// three outcomes: Failed, Damaged or Ok. RunVerify parses the command line and hands RunBatch a
// callback that calls Verify for one input, with the log and thread count the batch gives it. The
// outcomes come back as counts, from which both the total line and the exit status are made.
const char kUsage[] = "usage: apedec verify [--frames] [-q] [--threads N] FILE...\n";

// Failed means that no verdict on the frames was reached, because the input did not open or the
// walk ended with an error; frame lines are not printed then, even with --frames.
Outcome Verify(const std::string& name, bool listFrames, bool quiet, std::int32_t threads,
               Log& log) {
    const std::unique_ptr<apedec::Input> input =
        apedec::Input::Open(name, apedec::Input::Purpose::Decode, log);
    if (!input)
        return Outcome::Failed;
    // The lambda copies this plain pointer, so input has to stay alive until DecodeRangeParallel
    // returns.
    apedec::Input* source = input.get();
    const apedec::WalkResult result = apedec::DecodeRangeParallel(
        input->decoder(), [source] { return source->openAnother(); }, threads,
        [](const unsigned char*, std::size_t) { return true; }, nullptr);
    if (result.error != QAPE_OK) {
        apedec::ReportError(log, name, apedec::StatusOf(result.error));
        return Outcome::Failed;
    }
    // A note on the input counts as damage by itself: 0 failed frames with a note still gives
    // FAILED.
    const bool damaged = result.failedFrames > 0 || !input->note().empty();
    // quiet drops the ok line only; a damaged file is reported with -q too.
    if (!damaged && !quiet)
        log.out(apedec::Format("%s: ok, %zu frames, %lld blocks\n", name.c_str(),
                               result.frames.size(), static_cast<long long>(result.blocks)));
    else if (damaged)
        log.out(apedec::Format("%s: FAILED, %s\n", name.c_str(),
                               apedec::DescribeFrames(result).c_str()));
    // Not tied to quiet: with -q and --frames a whole file prints its frame lines without a
    // summary above them.
    if (listFrames)
        for (const auto& f : result.frames)
            log.out(apedec::Format("  frame %d, first block %lld, %lld blocks, %s\n", f.index,
                                   static_cast<long long>(f.firstBlock),
                                   static_cast<long long>(f.blocks),
                                   !f.ok    ? "failed"
                                   : f.wide ? "ok, 64-bit stage sums"
                                            : "ok"));
    return damaged ? Outcome::Damaged : Outcome::Ok;
}

}  // namespace

int RunVerify(const Arguments& args) {
    bool listFrames = false;
    apedec::BatchOptions options;
    // The handler writes to listFrames by reference during ParseCommandLine, so parsing must come
    // before the batch reads it.
    const std::vector<apedec::CommandOption> own = {
        {"--frames", nullptr, false, [&](const std::string&) {
             listFrames = true;
             return true;
         }}};
    if (!apedec::ParseCommandLine(args, own, kUsage, &options))
        return ExitUsage;
    // Verify takes the thread count passed to the callback, not options.threads, which goes to the
    // batch as a whole.
    const apedec::BatchCounts counts = apedec::RunBatch(
        options.inputs.size(), options.threads,
        [&](std::size_t i, std::int32_t threads, Log& log) {
            return Verify(options.inputs[i], listFrames, options.quiet, threads, log);
        },
        nullptr);
    apedec::ShowTotal(counts, options.quiet, "could not be read");
    return apedec::ExitStatusOf(counts);
}
