// Running one command over many inputs: the options that decode and verify share, the files
// worked on side by side by a share of the threads each, their lines shown in the order the
// files were named, the total at the end and the exit status, the worst of the files'.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/apedec/progress_bar.h"
#include "tools/apedec/tool_common.h"

namespace apedec {

// What became of one input.
enum class Outcome { Ok, Damaged, Failed };

// The options every file command takes besides its own. Parse() takes them out of the
// arguments and leaves the inputs (everything after "--" is an input, "-" is standard input).
struct BatchOptions {
    std::vector<std::string> inputs;
    std::int32_t threads = 0;  // 0 until parsed: one per processor
    bool quiet = false;
};

// One argument that a command takes with its value, or alone.
struct CommandOption {
    const char* name;   // "--frames"
    const char* alias;  // "-f", or null
    bool takesValue;
    std::function<bool(const std::string& value)> take;  // false: a bad value
};

// Reads `args` (args[0] is the command's name): the shared options (--threads N, -q,
// --quiet), the command's own, and the inputs. False, after the usage line, for a wrong
// command line (exit status 2).
bool ParseCommandLine(const std::vector<std::string>& args, const std::vector<CommandOption>& own,
                      const char* usage, BatchOptions* options);

// Works on each input with `work(index, frameThreads, log)`: up to `threads` files at once,
// each with a share of the threads for its frames. Each file's log is shown once it and every
// file before it are done; `bar` (may be null) counts the files of a batch, or is handed to a
// single file's work. Returns how many of each outcome.
struct BatchCounts {
    int ok = 0;
    int damaged = 0;
    int failed = 0;
    int files() const { return ok + damaged + failed; }
};
using FileWork = std::function<Outcome(std::size_t index, std::int32_t frameThreads, Log& log)>;
BatchCounts RunBatch(std::size_t inputs, std::int32_t threads, const FileWork& work,
                     ProgressBar* bar);

// The total of a batch of several files, "K of N files had damaged frames" and how many
// `failedWords` ("could not be read"), on standard error; nothing for a single file, and
// nothing in quiet mode unless some file was not good.
void ShowTotal(const BatchCounts& counts, bool quiet, const char* failedWords);

// 1 when a file failed, else 3 when one had damaged frames, else 0.
int ExitStatusOf(const BatchCounts& counts);

}  // namespace apedec
