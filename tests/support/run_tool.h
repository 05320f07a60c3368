// Runs a built command-line tool as a user runs it, capturing its output and exit status.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct ToolResult {
    int status = -1;  // the exit status, or -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

// Runs APE_TOOLS_DIR/`tool` with `arguments` (no shell), standard input empty.
ToolResult RunTool(const std::string& tool, const std::vector<std::string>& arguments);

// Runs `script` with /bin/sh -e, APE_TOOLS_DIR first on PATH, standard input empty: for the
// cases a shell makes (pipes, redirections, a file system of its own).
ToolResult RunShell(const std::string& script);

}  // namespace testing_support
