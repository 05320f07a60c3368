// Why a file could not be opened, in words a user can act on: the factory, the source, the
// header reader and the decoders each note the cause they find. The status codes stay as they
// are; this only says more about them.
#pragma once

#include <cstdint>
#include <string>

namespace ape {

enum class OpenProblem : std::int32_t {
    None = 0,
    NoName,           // an empty or missing file name
    UnhandledName,    // not .ape, .mac or .apl
    CannotOpen,       // the file does not exist or cannot be read
    NoSignature,      // no APE signature where one may stand
    Unsupported,      // a version or format that no decoder here takes
    ImpossibleField,  // a header field that no file can have
    BadLinkFile,      // a link file without all of its keys
    Truncated,        // the file ends before the headers it needs, or before its seek table
    OutOfMemory,
    Failed,  // anything else (an exception while building the decoder)
};

struct OpenReport {
    OpenProblem problem = OpenProblem::None;
    // Which one: the system's reason, the version, the field and its value.
    std::string detail;
    // For a link file whose image failed: the image's path (UTF-8) as the link resolves it.
    std::string linkImage;
    // For a file that opens but ends before the data its headers describe: what is missing
    // ("the file ends N bytes early: frames K to M are missing"). Decoding delivers what is
    // there; the missing frames fail their check.
    std::string warning;

    // The first cause noted is the one reported: later failures follow from it.
    void note(OpenProblem what, std::string which);
};

// Notes a warning in *report when there is a report to fill (the first one stands).
inline void NoteWarning(OpenReport* report, std::string text) {
    if (report != nullptr && report->warning.empty())
        report->warning = std::move(text);
}

// Notes `what` in *report when there is a report to fill.
inline void NoteProblem(OpenReport* report, OpenProblem what, std::string which = {}) {
    if (report != nullptr)
        report->note(what, std::move(which));
}

// A short English text for the kind of problem alone.
const char* DescribeProblem(OpenProblem problem);

// The whole sentence: the kind, what exactly, and for a link file which image failed, e.g.
// "the file does not exist or cannot be read (No such file or directory)".
std::string DescribeReport(const OpenReport& report);

}  // namespace ape
