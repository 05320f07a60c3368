// apedec: the command-line face of the codec. This file holds the command table, the usage
// line, the help and the --cpu option that every command takes; each command lives in a file
// of its own.
#include <cstdio>
#include <cstring>
#include <vector>

#include "quillfen/ape.h"
#include "tools/apedec/commands.h"
#include "tools/apedec/tool_common.h"

namespace {

struct Command {
    const char* name;
    int (*run)(int argc, char** argv);
};

const Command kCommands[] = {
    {"info", RunInfo},
    {"decode", RunDecode},
    {"verify", RunVerify},
    {"cpu", RunCpu},
};

const char kUsage[] =
    "usage: apedec [--cpu LEVEL] COMMAND [OPTIONS] FILE... (apedec --help for more)\n";

const char kVersion[] = "apedec " QAPE_VERSION_STRING "\n";

const char kHelp[] =
    "apedec - read APE audio files (.ape, .mac) and image link files (.apl)\n"
    "\n"
    "usage: apedec [--cpu LEVEL] COMMAND [OPTIONS] FILE...\n"
    "\n"
    "commands:\n"
    "  info FILE...\n"
    "      For each file, one \"name: value\" line per piece of information, in this order:\n"
    "      version, compressionLevel, formatFlags (hexadecimal, 0x prefix), sampleRate,\n"
    "      bitsPerSample, channels, blockAlign, blocksPerFrame, finalFrameBlocks, totalFrames,\n"
    "      totalBlocks, lengthMs, averageBitrate, decompressedBitrate, wavHeaderBytes,\n"
    "      wavTrailingBytes, wavDataBytes, apeTotalBytes, signatureOffset, seekTableElements,\n"
    "      tagBytes; then one \"tag NAME: VALUE\" line per tag field, in the tag's order.\n"
    "      Text values are printed as UTF-8 (control characters as \\xNN); a value that is\n"
    "      not text as \"<N bytes>\". With several files, a line \"file: PATH\" comes before\n"
    "      each file's lines. A CD image with a cue sheet (in the tag's \"Cuesheet\" item, or a\n"
    "      .cue file beside it whose FILE line names it or a file of its base name) adds\n"
    "      \"cueSheet: SOURCE\", the disc's \"disc title/performer/date/genre\" lines, \"tracks: "
    "N\"\n"
    "      and one \"track NN: firstBlock B, blocks N, title T\" line per track.\n"
    "  decode FILE [-o OUT] [-f] [--threads N]\n"
    "      Decodes the file and writes the WAV file back: its stored (or a synthesised)\n"
    "      header, the PCM data and the trailing data. OUT defaults to FILE with the\n"
    "      extension .wav; -o - writes to standard output; an existing OUT is replaced only\n"
    "      with -f. A progress bar is drawn when standard error is a terminal.\n"
    "  decode FILE --tracks [-o FOLDER] [-f] [--threads N]\n"
    "  decode FILE --track N [-o FOLDER] [-f]\n"
    "      Writes the tracks of a CD image's cue sheet (every one, or track N), each as a WAV\n"
    "      file \"NN - Title.wav\" in FOLDER (default: the file's folder), the title made safe\n"
    "      for every file system. A track runs from its INDEX 01 to the next track's, the first\n"
    "      from the start and the last to the end: the track files joined are the image's audio.\n"
    "  verify [--frames] [--threads N] FILE...\n"
    "      Decodes each file and checks every frame, writing no audio: one summary line per\n"
    "      file, one line per frame with --frames, and for several files a last line\n"
    "      counting those with damaged frames.\n"
    "      decode and verify take --threads N: decode on N threads, a frame per task\n"
    "      (default: one per processor); the output is the same for every N.\n"
    "  cpu\n"
    "      The vector instruction sets of this processor (\"detected: LEVEL\") and the one\n"
    "      the decoder's kernels use (\"active: LEVEL\").\n"
    "\n"
    "option of every command:\n"
    "  --cpu LEVEL\n"
    "      Use the decoder's kernels of LEVEL or below: scalar, sse2, sse4.1, avx2 or\n"
    "      avx512bw (default: the best this processor has). The output is the same for every\n"
    "      level. The environment variable QUILLFEN_APE_CPU sets the same limit.\n"
    "\n"
    "  apedec --version prints the version; apedec --help this text.\n"
    "\n"
    "Data goes to standard output; messages go to standard error. A file that cannot be\n"
    "opened is reported on one line, \"PATH: error CODE: WORDS\", and the other files are\n"
    "still processed; after several files, a last line counts those that failed.\n"
    "\n"
    "error codes:\n"
    "  -1    bad or unsupported file, or a frame failed its check\n"
    "  1000  the file could not be read\n"
    "  1001  the file could not be written\n"
    "  1002  the file cannot be used (not an APE file, a bad link file, or unreadable)\n"
    "  2000  out of memory\n"
    "  5000  bad argument (an empty or missing file name)\n"
    "\n"
    "exit status:\n"
    "  0  success\n"
    "  1  a file could not be opened or written\n"
    "  2  usage error\n"
    "  3  a frame failed its check (the rest of the file is still decoded)\n";

// Takes "--cpu LEVEL" out of the arguments (before any "--") and applies it; false, after a
// message, for a level that does not exist.
bool TakeCpuOption(int& argc, char** argv) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--cpu") != 0)
            continue;
        // Nothing is decoded yet, so the limit always takes.
        if (i + 1 >= argc || qape_limit_cpu(argv[i + 1]) == QAPE_ERROR_ARGUMENT) {
            std::fprintf(stderr,
                         "apedec: --cpu takes one of scalar, sse2, sse4.1, avx2, avx512bw\n");
            return false;
        }
        for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
        argc -= 2;
        --i;
    }
    return true;
}

}  // namespace

int RunCpu(int argc, char**) {
    if (argc > 1) {
        std::fputs("usage: apedec cpu\n", stderr);
        return ExitUsage;
    }
    std::printf("detected: %s\nactive: %s\n", qape_cpu_detected(), qape_cpu_active());
    return ExitSuccess;
}

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs(kVersion, stdout);
        return ExitSuccess;
    }
    if (!TakeCpuOption(argc, argv)) {
        std::fputs(kUsage, stderr);
        return ExitUsage;
    }
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return ExitUsage;
    }
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (apedec::IsHelpOption(argv[i])) {
            std::fputs(kHelp, stdout);
            return ExitSuccess;
        }
    }
    for (const Command& command : kCommands) {
        if (std::strcmp(argv[1], command.name) == 0)
            return command.run(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "apedec: unknown command %s\n", argv[1]);
    std::fputs(kUsage, stderr);
    return ExitUsage;
}
