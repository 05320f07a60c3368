// What the apedec commands share: path conversion, opening files through the public
// interface, the status codes and their error lines. What each command does with the file is
// in its own file.
#include "tools/apedec/tool_common.h"

#include <cstdio>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace apedec {

namespace {

// The words of each status code, as --help lists them.
constexpr struct {
    int code;
    const char* words;
} kStatusWords[] = {
    {StatusGeneral, "bad or unsupported file, or a frame failed its check"},
    {StatusRead, "the file could not be read"},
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

// The status code of an open that failed with `error`: what the file itself refuses (its
// name, its bytes, its headers) is unusable input; the rest is general.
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
        default:
            return StatusGeneral;
    }
}

// Opens `path` to describe it; with `decode`, a file that does not decode is refused with the
// decoders' reason.
DecoderPtr Open(const char* path, bool decode) {
    char message[1024] = "";
    qape_decoder* opened = nullptr;
    const qape_error error =
        qape_open_file_info(Utf8Path(path).c_str(), &opened, message, sizeof message);
    DecoderPtr decoder(opened);
    if (error != QAPE_OK) {
        std::fflush(stdout);
        ReportError(path, OpenStatusOf(error), message);
        return nullptr;
    }
    qape_file_info info{};
    if (decode && (qape_get_file_info(decoder.get(), &info) != QAPE_OK || info.decodable == 0)) {
        ReportError(path, StatusGeneral, message);
        return nullptr;
    }
    return decoder;
}

}  // namespace

#ifdef _WIN32

std::string Utf8Path(const char* argument) {
    const int units = MultiByteToWideChar(CP_ACP, 0, argument, -1, nullptr, 0);
    if (units <= 0)
        return std::string();
    std::vector<wchar_t> wide(static_cast<std::size_t>(units));
    MultiByteToWideChar(CP_ACP, 0, argument, -1, wide.data(), units);
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return std::string();
    std::vector<char> utf8(static_cast<std::size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, utf8.data(), bytes, nullptr, nullptr);
    return std::string(utf8.data());
}

#else

std::string Utf8Path(const char* argument) {
    return std::string(argument != nullptr ? argument : "");
}

#endif

DecoderPtr OpenForInfo(const char* path) {
    return Open(path, false);
}

DecoderPtr OpenForDecoding(const char* path) {
    return Open(path, true);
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

void ReportError(const char* path, int code, const std::string& words) {
    std::fprintf(stderr, "%s: error %d: %s\n", path, code,
                 words.empty() ? WordsOf(code) : words.c_str());
}

bool IsHelpOption(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

}  // namespace apedec
