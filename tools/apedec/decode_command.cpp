// apedec decode: an APE or link file back to a WAV file, header and trailing data as the
// file stores them (or as the decoder synthesises them), the PCM frame by frame in between.
// Opening files by name and the error wording are shared with the other commands.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "quillfen/ape.h"
#include "tools/apedec/commands.h"
#include "tools/apedec/frame_walk.h"
#include "tools/apedec/parallel_walk.h"
#include "tools/apedec/progress_bar.h"
#include "tools/apedec/tool_common.h"
#include "tools/apedec/tracks.h"

namespace {

const char kUsage[] =
    "usage: apedec decode FILE [-o OUT] [-f] [--threads N] [--tracks | --track N]\n";
struct Options {
    std::string input;
    std::string output;
    bool force = false;
    std::int32_t threads = apedec::DefaultThreads();
    bool tracks = false;  // --tracks or --track N: files of the cue sheet's tracks
    int track = 0;
};

// FILE with its extension (the text after the last '.' of the last name part) replaced by
// .wav, or .wav appended when it has none.
std::string DefaultOutput(const std::string& input) {
    const std::size_t slash = input.find_last_of("/\\");
    const std::size_t dot = input.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? input.substr(0, dot) : input) + ".wav";
}

// Opens `name` (UTF-8 on POSIX, the ANSI code page on Windows, as the command line gives it).
std::FILE* OpenOutput(const std::string& name, const char* mode) {
    return std::fopen(name.c_str(), mode);
}

bool Exists(const std::string& name) {
    std::FILE* file = OpenOutput(name, "rb");
    if (file == nullptr)
        return false;
    std::fclose(file);
    return true;
}

std::FILE* BinaryStdout() {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    return stdout;
}

// The WAV header or trailing bytes, as `get` hands them out.
struct WavPart {
    const void* data = nullptr;
    std::size_t size = 0;
    qape_error result = QAPE_OK;
};

WavPart GetWavPart(qape_decoder* decoder,
                   qape_error (*get)(qape_decoder*, const void**, std::size_t*)) {
    WavPart part;
    part.result = get(decoder, &part.data, &part.size);
    return part;
}

// Writes `part`; false when it could not be read or written.
bool WritePart(const WavPart& part, std::FILE* out) {
    if (part.result != QAPE_OK)
        return false;
    return part.size == 0 || std::fwrite(part.data, 1, part.size, out) == part.size;
}

int Decode(const Options& options) {
    const apedec::DecoderPtr decoder = apedec::OpenForDecoding(options.input.c_str());
    if (!decoder)
        return ExitFileFailed;

    // The stored sizes are hostile numbers too: the file must be able to hold them.
    const WavPart header = GetWavPart(decoder.get(), qape_get_wav_header);
    const WavPart trailer = GetWavPart(decoder.get(), qape_get_wav_trailer);
    if (header.result == QAPE_ERROR_HEADER || trailer.result == QAPE_ERROR_HEADER) {
        std::fprintf(stderr, "%s: the stored WAV header or trailing sizes do not fit the file\n",
                     options.input.c_str());
        return ExitFileFailed;
    }

    const bool toStdout = options.output == "-";
    const std::string outName =
        options.output.empty() ? DefaultOutput(options.input) : options.output;
    std::FILE* out = nullptr;
    if (toStdout) {
        out = BinaryStdout();
    } else {
        if (!options.force && Exists(outName)) {
            std::fprintf(stderr, "apedec: %s: already exists (use -f to overwrite)\n",
                         outName.c_str());
            return ExitFileFailed;
        }
        out = OpenOutput(outName, "wb");
        if (out == nullptr) {
            std::fprintf(stderr, "apedec: %s: cannot be written\n", outName.c_str());
            return ExitFileFailed;
        }
    }

    bool written = WritePart(header, out);

    apedec::WalkResult result;
    if (written) {
        apedec::ProgressBar bar(apedec::StderrIsTerminal());
        result = apedec::DecodeRangeParallel(
            decoder.get(), apedec::Utf8Path(options.input.c_str()), options.threads,
            [out](const unsigned char* data, std::size_t bytes) {
                return std::fwrite(data, 1, bytes, out) == bytes;
            },
            [&bar](std::int64_t done, std::int64_t total) { bar.show(done, total); });
        bar.finish();
        written = !result.sinkFailed;
    }
    written = written && WritePart(trailer, out);
    if (std::fflush(out) != 0)
        written = false;
    if (!toStdout && std::fclose(out) != 0)
        written = false;

    const std::string shownOut = toStdout ? "standard output" : outName;
    if (!written) {
        std::fprintf(stderr, "apedec: %s: writing failed\n", shownOut.c_str());
        if (!toStdout)
            std::remove(outName.c_str());
        return ExitFileFailed;
    }
    if (result.error != QAPE_OK) {
        // Decoding stopped before the end: no WAV file is better than a short one.
        apedec::ReportError(options.input.c_str(), apedec::StatusOf(result.error));
        if (!toStdout)
            std::remove(outName.c_str());
        return ExitFileFailed;
    }
    std::fprintf(stderr, "%s: %s to %s, %s, %lld blocks\n", options.input.c_str(),
                 result.failedFrames == 0 ? "decoded" : "decoded with damage", shownOut.c_str(),
                 apedec::DescribeFrames(result).c_str(), static_cast<long long>(result.blocks));
    return result.failedFrames == 0 ? ExitSuccess : ExitFrameFailed;
}

}  // namespace

int RunDecode(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-f" || arg == "--force") {
            options.force = true;
        } else if (arg == "--threads") {
            if (i + 1 >= argc || !apedec::ParseThreads(argv[i + 1], &options.threads)) {
                std::fprintf(stderr, "apedec decode: --threads takes a count from 1 to %d\n%s",
                             apedec::kMaxThreads, kUsage);
                return ExitUsage;
            }
            ++i;
        } else if (arg == "--tracks") {
            options.tracks = true;
        } else if (arg == "--track") {
            if (i + 1 >= argc || !apedec::ParseTrackNumber(argv[i + 1], &options.track)) {
                std::fprintf(stderr, "apedec decode: --track takes a number from 1 to 99\n%s",
                             kUsage);
                return ExitUsage;
            }
            options.tracks = true;
            ++i;
        } else if (arg == "-o" || arg == "--output") {
            if (i + 1 >= argc) {
                std::fputs(kUsage, stderr);
                return ExitUsage;
            }
            options.output = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "apedec decode: unknown option %s\n%s", arg.c_str(), kUsage);
            return ExitUsage;
        } else if (options.input.empty()) {
            options.input = arg;
        } else {
            std::fputs(kUsage, stderr);
            return ExitUsage;
        }
    }
    if (options.input.empty()) {
        std::fputs(kUsage, stderr);
        return ExitUsage;
    }
    if (options.tracks) {
        if (options.output == "-") {
            std::fprintf(stderr, "apedec decode: tracks go to a folder, not to standard output\n");
            return ExitUsage;
        }
        return apedec::DecodeTracks(
            {options.input, options.output, options.force, options.threads, options.track});
    }
    return Decode(options);
}
