// The batch: the shared command line, the files on worker threads with their logs kept in
// order, the progress bar, the total and the exit status.
#include "tools/apedec/batch.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tools/apedec/commands.h"
#include "tools/apedec/parallel_walk.h"
#include "tools/apedec/system.h"

namespace apedec {

// Sorts the arguments after the command name into inputs and options, which may come in any order.
// It returns false at the first problem, so the contents of options count only when it returns
// true.
bool ParseCommandLine(const std::vector<std::string>& args, const std::vector<CommandOption>& own,
                      const char* usage, BatchOptions* options) {
    const std::string command = args.empty() ? std::string() : args[0];
    const auto refuse = [&](const std::string& why) {
        WriteErr("apedec " + command + ": " + why + "\n" + usage);
        return false;
    };
    options->threads = DefaultThreads();
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is an input, and so is everything after "--", which lets a file be named
        // "-q". The empty test must come before arg[0] is looked at.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            options->inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-q" || arg == "--quiet") {
            options->quiet = true;
        } else if (arg == "--threads") {
            if (i + 1 >= args.size() || !ParseThreads(args[i + 1].c_str(), &options->threads))
                return refuse(Format("--threads takes a count from 1 to %d", kMaxThreads));
            ++i;
        } else {
            const CommandOption* found = nullptr;
            // There is no break, so the last matching entry wins. The shared options are compared
            // first, so a command's own option cannot take over "-q" or "--threads".
            for (const CommandOption& option : own)
                if (arg == option.name || (option.alias != nullptr && arg == option.alias))
                    found = &option;
            if (found == nullptr)
                return refuse("unknown option " + arg);
            std::string value;
            if (found->takesValue) {
                if (i + 1 >= args.size())
                    return refuse(arg + " takes a value");
                value = args[++i];
            }
            if (!found->take(value))
                return false;
        }
    }
    if (options->inputs.empty()) {
        WriteErr(usage);
        return false;
    }
    // A "-" given after "--" counts here too.
    if (std::count(options->inputs.begin(), options->inputs.end(), "-") > 1)
        return refuse("standard input (-) can be read once only");
    return true;
}

// Calls work once for each input and tallies the outcomes, showing the logs in input order
// whichever file ends first. With more than one worker, work runs on several threads at once and
// must allow that.
BatchCounts RunBatch(std::size_t inputs, std::int32_t threads, const FileWork& work,
                     ProgressBar* bar) {
    BatchCounts counts;
    const auto count = [&counts](Outcome outcome) {
        (outcome == Outcome::Ok        ? counts.ok
         : outcome == Outcome::Damaged ? counts.damaged
                                       : counts.failed)++;
    };
    // With 3 inputs and 8 threads, 3 files run at once with 8 / 3 = 2 frame threads each; with 10
    // inputs and 4 threads, 4 run with 1 each.
    const std::size_t side = std::min<std::size_t>(inputs, static_cast<std::size_t>(threads));
    if (side <= 1) {
        // One file at a time, on this thread, with every thread for its frames.
        for (std::size_t i = 0; i < inputs; ++i) {
            Log log;
            const Outcome outcome = work(i, threads, log);
            if (bar != nullptr)
                bar->finish();
            log.show();
            count(outcome);
        }
        return counts;
    }

    // Several files side by side, each with an equal share of the threads for its frames;
    // this thread shows the logs in order as they complete.
    const auto frameThreads = static_cast<std::int32_t>(
        std::max<std::size_t>(1, static_cast<std::size_t>(threads) / side));
    // Sized once and never resized, so a worker can hold a reference to its own log while others
    // fill theirs.
    std::vector<Log> logs(inputs);
    std::vector<Outcome> outcomes(inputs, Outcome::Failed);
    std::vector<char> done(inputs, 0);
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t next = 0;
    const auto worker = [&] {
        for (;;) {
            std::size_t index;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (next >= inputs)
                    return;
                index = next++;
            }
            // Runs outside the lock, or the files would go one after another. Setting done under
            // the mutex afterwards makes the finished log visible to the thread that shows it.
            const Outcome outcome = work(index, frameThreads, logs[index]);
            {
                std::lock_guard<std::mutex> lock(mutex);
                outcomes[index] = outcome;
                done[index] = 1;
            }
            finished.notify_all();
        }
    };
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < side; ++i) {
        try {
            workers.emplace_back(worker);
        } catch (...) {
            break;  // fewer files at once, the same result
        }
    }
    // If not even one thread started, this thread works through every input, and the loop below
    // then finds them all done.
    if (workers.empty())
        worker();
    for (std::size_t i = 0; i < inputs; ++i) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The predicate covers a file that finished before this wait began: if file 2 ends
            // before file 0, its log is held until its turn.
            finished.wait(lock, [&] { return done[i] != 0; });
        }
        if (bar != nullptr)
            bar->finish();
        logs[i].show();
        count(outcomes[i]);
        if (bar != nullptr)
            bar->show(static_cast<std::int64_t>(i + 1), static_cast<std::int64_t>(inputs));
    }
    // A worker may still be using the mutex, the condition variable or next after its last file is
    // marked done, so all must end before these locals go.
    for (std::thread& w : workers) w.join();
    if (bar != nullptr)
        bar->finish();
    return counts;
}

// Prints nothing for a single file; quiet drops the line only when no file was damaged or failed.
void ShowTotal(const BatchCounts& counts, bool quiet, const char* failedWords) {
    if (counts.files() <= 1 || (quiet && counts.damaged == 0 && counts.failed == 0))
        return;
    std::string line = Format("%d of %d files had damaged frames", counts.damaged, counts.files());
    if (counts.failed > 0)
        line += Format(", %d %s", counts.failed, failedWords);
    WriteErr(line + "\n");
}

// A failed file outranks damage: 3 damaged and 1 failed give ExitFileFailed.
int ExitStatusOf(const BatchCounts& counts) {
    if (counts.failed > 0)
        return ExitFileFailed;
    return counts.damaged > 0 ? ExitFrameFailed : ExitSuccess;
}

}  // namespace apedec
