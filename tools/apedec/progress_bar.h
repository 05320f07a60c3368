// The progress bar that apedec draws on standard error while it decodes, only when standard
// error is a terminal. One bar serves a whole command, however many files it writes.
#pragma once

#include <cstdint>

namespace apedec {

bool StderrIsTerminal();

// A bar on stderr, redrawn when the percentage changes.
class ProgressBar {
public:
    explicit ProgressBar(bool on) : enabled(on) {}
    void show(std::int64_t done, std::int64_t total);
    // Removes the bar, so that a line can be written where it was.
    void finish();

private:
    bool enabled;
    int shownPercent = -1;
};

}  // namespace apedec
