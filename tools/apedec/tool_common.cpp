// What the apedec commands share: the status codes and their error lines, and the messages of
// one file kept in order. Opening inputs is in input.cpp, writing outputs in output.cpp.
#include "tools/apedec/tool_common.h"

#include "tools/apedec/system.h"

namespace apedec {

namespace {

// The words of each status code, as --help lists them.
constexpr struct {
    int code;
    const char* words;
} kStatusWords[] = {
    {StatusGeneral, "bad or unsupported file, or a frame failed its check"},
    {StatusRead, "the file could not be read"},
    {StatusWrite, "the file could not be written"},
    {StatusInvalidInput,
     "the file cannot be used (not an APE file, a bad link file, or unreadable)"},
    {StatusMemory, "out of memory"},
    {StatusBadArgument, "bad argument (an empty or missing file name)"},
};

const char* WordsOf(int code) {
    for (const auto& entry : kStatusWords)
        if (entry.code == code)
            return entry.words;
    return "unknown error";
}

}  // namespace

void Log::show() {
    for (const auto& line : m_lines) {
        if (line.first)
            WriteErr(line.second);
        else
            WriteOut(line.second);
    }
    m_lines.clear();
}

// What the file itself refuses (its name, its bytes, its headers) is unusable input; the rest
// is general.
int OpenStatusOf(qape_error error) {
    switch (error) {
        case QAPE_ERROR_ARGUMENT:
            return StatusBadArgument;
        case QAPE_ERROR_NAME:
        case QAPE_ERROR_OPEN:
        case QAPE_ERROR_SIGNATURE:
        case QAPE_ERROR_UNSUPPORTED:
        case QAPE_ERROR_HEADER:
        case QAPE_ERROR_LINK:
            return StatusInvalidInput;
        case QAPE_ERROR_MEMORY:
            return StatusMemory;
        default:
            return StatusGeneral;
    }
}

int StatusOf(qape_error error) {
    switch (error) {
        case QAPE_ERROR_READ:
            return StatusRead;
        case QAPE_ERROR_MEMORY:
            return StatusMemory;
        default:
            return StatusGeneral;
    }
}

void ReportError(Log& log, const std::string& path, int code, const std::string& words) {
    log.err(Format("%s: error %d: %s\n", path.c_str(), code,
                   words.empty() ? WordsOf(code) : words.c_str()));
}

bool IsHelpOption(const std::string& argument) {
    return argument == "--help" || argument == "-h";
}

}  // namespace apedec
