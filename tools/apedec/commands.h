// The commands of apedec. Each takes its own name and the arguments after it, in UTF-8, and
// returns the tool's exit status.
#pragma once

#include <string>
#include <vector>

// Exit statuses shared by every command.
enum ExitStatus : int {
    ExitSuccess = 0,
    ExitFileFailed = 1,   // a file could not be opened or written
    ExitUsage = 2,        // the command line is wrong
    ExitFrameFailed = 3,  // a frame failed its check
};

using Arguments = std::vector<std::string>;
int RunInfo(const Arguments& args);
int RunDecode(const Arguments& args);
int RunVerify(const Arguments& args);
int RunCpu(const Arguments& args);
