// Tool runner for tests: posix_spawn with standard output and error sent to temporary files.
#include "support/run_tool.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "support/test_files.h"

// Both public runners only build an argument list; Run does the work for them. It spawns the
// program, waits for it to end and only then reads the two output files into a ToolResult, so the
// child can write any amount without blocking on a reader. A program that cannot be started or
// waited for throws, while a failing one is reported through its status.
extern char** environ;

namespace testing_support {

namespace {

ToolResult Run(const std::string& program, const std::vector<std::string>& arguments) {
    TempDir dir;
    const std::string outPath = dir.file("out");
    const std::string errPath = dir.file("err");
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `words`, which must stay unchanged until posix_spawn
    // has returned.
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot run " + program);

    int wstatus = 0;
    // A signal can interrupt the wait before the child has ended; only that case is retried.
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("cannot wait for " + program);
    }
    ToolResult result;
    // An exit with 3 gives 3; a death by signal gives -1.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    const Bytes out = ReadFileBytes(outPath);
    const Bytes err = ReadFileBytes(errPath);
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    return result;
}

}  // namespace

ToolResult RunTool(const std::string& tool, const std::vector<std::string>& arguments) {
    return Run(std::string(APE_TOOLS_DIR) + "/" + tool, arguments);
}

ToolResult RunShell(const std::string& script) {
    return Run("/bin/sh", {"-ec", "PATH=\"" + std::string(APE_TOOLS_DIR) + ":$PATH\"\n" + script});
}

}  // namespace testing_support
