// What every apedec command shares: the tool's status codes with their words and the
// one-line error report, the messages of one file kept in order until they are shown, and
// help detection.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quillfen/ape.h"

namespace apedec {

// The status codes that the tool prints in its error lines (documented in --help).
enum StatusCode : int {
    StatusGeneral = -1,  // a bad or unsupported file, a frame that failed its check
    StatusRead = 1000,
    StatusWrite = 1001,
    StatusInvalidInput = 1002,
    StatusMemory = 2000,
    StatusBadArgument = 5000,
};

struct DecoderCloser {
    void operator()(qape_decoder* decoder) const { qape_close(decoder); }
};
using DecoderPtr = std::unique_ptr<qape_decoder, DecoderCloser>;

// The lines one file's work gives, for standard output and standard error, in the order they
// were given. Files decoded side by side keep theirs until it is their turn to be shown.
class Log {
public:
    void out(std::string text) { m_lines.emplace_back(false, std::move(text)); }
    void err(std::string text) { m_lines.emplace_back(true, std::move(text)); }
    // Writes the lines and forgets them.
    void show();

private:
    std::vector<std::pair<bool, std::string>> m_lines;
};

// The status code of a decoding that stopped with `error`.
int StatusOf(qape_error error);
// The status code of an open that failed with `error`.
int OpenStatusOf(qape_error error);

// "PATH: error CODE: WORDS"; the words of the code when `words` is empty.
void ReportError(Log& log, const std::string& path, int code,
                 const std::string& words = std::string());

bool IsHelpOption(const std::string& argument);

}  // namespace apedec
