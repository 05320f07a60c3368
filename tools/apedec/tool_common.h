// What every apedec command shares: file names from the command line as the library takes
// them, opening a file through the public interface, the tool's status codes with their words
// and the one-line error report, and help detection.
#pragma once

#include <memory>
#include <string>

#include "quillfen/ape.h"

namespace apedec {

// The status codes that the tool prints in its error lines (documented in --help).
enum StatusCode : int {
    StatusGeneral = -1,  // a bad or unsupported file, a frame that failed its check
    StatusRead = 1000,
    StatusInvalidInput = 1002,
    StatusMemory = 2000,
    StatusBadArgument = 5000,
};

// A command-line path as UTF-8, as the library takes it: unchanged on POSIX, converted from
// the ANSI code page on Windows.
std::string Utf8Path(const char* argument);

struct DecoderCloser {
    void operator()(qape_decoder* decoder) const { qape_close(decoder); }
};
using DecoderPtr = std::unique_ptr<qape_decoder, DecoderCloser>;

// Opens `path` (a command-line argument) to describe it: a file that no decoder takes opens
// too (see qape_open_file_info). Null, after the error line, when it cannot be opened.
DecoderPtr OpenForInfo(const char* path);
// Opens `path` to decode it; null, after the error line, when it cannot be opened or decoded.
DecoderPtr OpenForDecoding(const char* path);

// The status code of a decoding that stopped with `error`.
int StatusOf(qape_error error);

// "PATH: error CODE: WORDS" on stderr; the words of the code when `words` is empty.
void ReportError(const char* path, int code, const std::string& words = std::string());

bool IsHelpOption(const char* argument);

}  // namespace apedec
