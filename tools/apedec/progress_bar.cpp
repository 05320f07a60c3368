// Drawing apedec's progress bar, and whether standard error is a terminal to draw it on.
#include "tools/apedec/progress_bar.h"

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace apedec {

bool StderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

void ProgressBar::show(std::int64_t done, std::int64_t total) {
    if (!enabled || total <= 0)
        return;
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == shownPercent)
        return;
    shownPercent = percent;
    const int filled = percent * 40 / 100;
    std::fprintf(stderr, "\r[%-40s] %3d%%",
                 std::string(static_cast<std::size_t>(filled), '#').c_str(), percent);
    std::fflush(stderr);
}

void ProgressBar::finish() {
    if (enabled && shownPercent >= 0)
        std::fprintf(stderr, "\r%50s\r", "");
    shownPercent = -1;  // a later show() draws the bar again
}

}  // namespace apedec
