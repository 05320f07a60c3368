// The commands of apedec. Each takes the arguments after its own name (argv[0] is the command
// name) and returns the tool's exit status.
#pragma once

// Exit statuses shared by every command.
enum ExitStatus : int {
    ExitSuccess = 0,
    ExitFileFailed = 1,   // a file could not be opened or written
    ExitUsage = 2,        // the command line is wrong
    ExitFrameFailed = 3,  // a frame failed its check
};

int RunInfo(int argc, char** argv);
int RunDecode(int argc, char** argv);
int RunVerify(int argc, char** argv);
int RunCpu(int argc, char** argv);
