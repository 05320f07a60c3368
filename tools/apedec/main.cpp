// apedec: the command-line face of the codec. This file holds the command table, the usage
// line and the help; each command lives in a file of its own.
#include <cstdio>
#include <cstring>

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
};

const char kUsage[] = "usage: apedec COMMAND [OPTIONS] FILE... (apedec --help for more)\n";

const char kHelp[] =
    "apedec - read APE audio files (.ape, .mac) and image link files (.apl)\n"
    "\n"
    "usage: apedec COMMAND [OPTIONS] FILE...\n"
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
    "      each file's lines.\n"
    "  decode FILE [-o OUT] [-f]\n"
    "      Decodes the file and writes the WAV file back: its stored (or a synthesised)\n"
    "      header, the PCM data and the trailing data. OUT defaults to FILE with the\n"
    "      extension .wav; -o - writes to standard output; an existing OUT is replaced only\n"
    "      with -f. A progress bar is drawn when standard error is a terminal.\n"
    "  verify [--frames] FILE...\n"
    "      Decodes each file and checks every frame, writing no audio: one summary line per\n"
    "      file, one line per frame with --frames, and for several files a last line\n"
    "      counting those with damaged frames.\n"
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

}  // namespace

int main(int argc, char** argv) {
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
