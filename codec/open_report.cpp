// Words for the reasons a file cannot be opened. Finding the reasons is left to the code
// that meets them.
#include "codec/open_report.h"

#include <utility>

namespace ape {

// Keeps the first cause of a failed opening and puts it into words. Once a problem other than None
// is noted, later notes change neither the kind nor the detail. The description is built from the
// kind's fixed text, with the link image in front and the detail in parentheses behind when they
// are not empty.
void OpenReport::note(OpenProblem what, std::string which) {
    if (problem != OpenProblem::None)
        return;
    problem = what;
    detail = std::move(which);
}

const char* DescribeProblem(OpenProblem problem) {
    switch (problem) {
        case OpenProblem::None:
            return "no problem";
        case OpenProblem::NoName:
            return "no file name given";
        case OpenProblem::UnhandledName:
            return "the name does not end in .ape, .mac or .apl";
        case OpenProblem::CannotOpen:
            return "the file does not exist or cannot be read";
        case OpenProblem::NoSignature:
            return "no APE signature found: not an APE file";
        case OpenProblem::Unsupported:
            return "the version or format is not supported";
        case OpenProblem::ImpossibleField:
            return "a header field is impossible";
        case OpenProblem::BadLinkFile:
            return "not a valid link file";
        case OpenProblem::Truncated:
            return "the file is cut short";
        case OpenProblem::OutOfMemory:
            return "out of memory";
        case OpenProblem::Failed:
            return "the file could not be opened";
    }
    return "unknown problem";
}

std::string DescribeReport(const OpenReport& report) {
    std::string text;
    if (!report.linkImage.empty())
        text = "the image " + report.linkImage + " named by the link file: ";
    // A cut file's detail is the whole sentence: how early it ends and what is missing.
    if (report.problem == OpenProblem::Truncated && !report.detail.empty())
        return text + report.detail;
    text += DescribeProblem(report.problem);
    if (!report.detail.empty())
        text += " (" + report.detail + ")";
    return text;
}

}  // namespace ape
