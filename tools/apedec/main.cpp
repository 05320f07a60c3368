// apedec: the command-line face of the codec. This file holds the command table, the usage
// line, the help and the --cpu option that every command takes; each command lives in a file
// of its own.
#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

#include "quillfen/ape.h"
#include "tools/apedec/commands.h"
#include "tools/apedec/system.h"
#include "tools/apedec/tool_common.h"

namespace {

// One row of the command table. A new command needs a row here and its own paragraph in kHelp,
// because the help text is written by hand and not built from the table.
struct Command {
    const char* name;
    // Gets the whole argument list with the command's own name still at index 0, so its options
    // and files start at index 1. The value it returns becomes the exit status of the process.
    int (*run)(const Arguments& args);
};

// main compares the first argument with these names exactly, so case matters and an abbreviation
// such as "dec" is an unknown command.
const Command kCommands[] = {
    {"info", RunInfo},
    {"decode", RunDecode},
    {"verify", RunVerify},
    {"cpu", RunCpu},
};

// Ends with a newline because it is written as it stands after other messages, such as the one for
// an unknown command.
const char kUsage[] =
    "usage: apedec [--cpu LEVEL] COMMAND [OPTIONS] FILE... (apedec --help for more)\n";

// Joined by the compiler from adjacent literals, so QAPE_VERSION_STRING has to stay a macro that
// expands to a string literal; a variable or a function call would not compile here.
const char kVersion[] = "apedec " QAPE_VERSION_STRING "\n";

// One string made of adjacent literals, so each output line needs its own \n. The exit statuses
// and option names listed here are a contract with scripts: change them together with the code
// that implements them.
const char kHelp[] =
    "apedec - read APE audio files (.ape, .mac) and image link files (.apl)\n"
    "\n"
    "usage: apedec [--cpu LEVEL] COMMAND [OPTIONS] FILE...\n"
    "\n"
    "A FILE is read as an APE file whatever its name, except that a name ending in .apl is a\n"
    "link file; - reads standard input (also a pipe); -- ends the options.\n"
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
    "  decode [-o OUT | --output-dir DIR] [-f] [-q] [--threads N] FILE...\n"
    "      Decodes each file and writes the WAV file back: its stored (or a synthesised)\n"
    "      header, the PCM data and the trailing data. The output goes beside its file,\n"
    "      with the extension .wav; -o FILE names it for one file, -o - writes to standard\n"
    "      output; -o DIR (a folder, or any -o with several files) or --output-dir DIR\n"
    "      writes NAME.wav for each file into DIR, made when missing. An existing output\n"
    "      is replaced only with -f, and only once the new one is complete: it is written\n"
    "      under a temporary name beside it first, so that a failure leaves it as it was.\n"
    "      One line per file; a progress bar is drawn when standard error is a terminal.\n"
    "  decode --tracks [-o FOLDER] [-f] [--threads N] FILE...\n"
    "  decode --track N [-o FOLDER] [-f] FILE...\n"
    "      Writes the tracks of a CD image's cue sheet (every one, or track N), each as a WAV\n"
    "      file \"NN - Title.wav\" in FOLDER (default: the file's folder), the title made safe\n"
    "      for every file system. A track runs from its INDEX 01 to the next track's, the first\n"
    "      from the start and the last to the end: the track files joined are the image's audio.\n"
    "      With --threads N the tracks are shared out among N threads, each file the same.\n"
    "  decode -o OUT.flac [--flac-level N] [-f] [--threads N] FILE\n"
    "  decode --format flac [-o OUT | --output-dir DIR] ... FILE...\n"
    "      Writes FLAC instead of WAV (with --tracks too: \"NN - Title.flac\"): libFLAC at level\n"
    "      N (0 to 8, default 8) with its verification on and the MD5 signature set; the tag's\n"
    "      text items as Vorbis comments (Title TITLE, Artist ARTIST, Album Artist ALBUMARTIST,\n"
    "      Year DATE, Track \"3/12\" TRACKNUMBER and TRACKTOTAL, Disc likewise, any other under\n"
    "      its name in capitals, a list as one comment per value), the covers as pictures\n"
    "      (front 3, back 4, others 0), and the original WAV header and trailing chunks as\n"
    "      flac --keep-foreign-metadata keeps them, so that flac -d --keep-foreign-metadata\n"
    "      gives the WAV file back byte for byte. Track files carry the cue sheet's values.\n"
    "      Builds without libFLAC say \"FLAC output is not in this build\".\n"
    "  verify [--frames] [-q] [--threads N] FILE...\n"
    "      Decodes each file and checks every frame, writing no audio: one summary line per\n"
    "      file, one line per frame with --frames.\n"
    "      decode and verify take --threads N: N threads (default: one per processor) for\n"
    "      the files, several side by side, and for the frames of each; the output is the\n"
    "      same for every N. -q (--quiet) prints only what went wrong. After several files,\n"
    "      a last line counts those with damaged frames and those that failed.\n"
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
    "  3  a frame failed its check (the rest of the file is still decoded)\n"
    "  With several files, the worst of theirs: 1 before 3 before 0.\n";

// Takes "--cpu LEVEL" out of the arguments (before any "--") and applies it; false, after a
// message, for a level that does not exist.
bool TakeCpuOption(std::vector<std::string>& args) {
    // The size is read again on each pass because the erase below shortens the list. Stopping at
    // "--" leaves a file that is really named "--cpu" alone when it comes after the end of the
    // options.
    for (std::size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
        // Only the exact word counts. "--cpu=sse2" stays in the list and is left for main or the
        // command to deal with.
        if (args[i] != "--cpu")
            continue;
        // Nothing is decoded yet, so the limit always takes.
        if (i + 1 >= args.size() || qape_limit_cpu(args[i + 1].c_str()) == QAPE_ERROR_ARGUMENT) {
            // Reached both when --cpu is the last argument and when the library rejects the level.
            // The size test comes first, so args[i + 1] is never read past the end. Any result
            // other than QAPE_ERROR_ARGUMENT counts as accepted.
            apedec::WriteErr("apedec: --cpu takes one of scalar, sse2, sse4.1, avx2, avx512bw\n");
            return false;
        }
        // Removes the option and its value together, so commands never see either and need no code
        // for them. This is also what lets --cpu stand before or after the command name.
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        // Steps back so that the loop's ++i lands on the element that moved into the gap. With
        // "--cpu sse2 info a.ape" the match is at 0, the erase leaves "info a.ape", i wraps to the
        // largest size_t and ++i brings it back to 0, where "info" is looked at next. The wrap is
        // well defined because size_t is unsigned.
        --i;
    }
    return true;
}

}  // namespace

int RunCpu(const Arguments& args) {
    // The command name itself is args[0], so a size of 1 means no further arguments. --cpu and its
    // level were already taken out by main and do not count: "apedec --cpu sse2 cpu" is accepted.
    if (args.size() > 1) {
        apedec::WriteErr("usage: apedec cpu\n");
        return ExitUsage;
    }
    // The active level is asked for here, after main has applied any --cpu limit, so the two lines
    // can differ.
    apedec::WriteOut(
        apedec::Format("detected: %s\nactive: %s\n", qape_cpu_detected(), qape_cpu_active()));
    return ExitSuccess;
}

// The order of the steps matters: --version, then --cpu, then help, then the command. A bad level
// therefore ends with a usage error even when --help is also given, and the limit is in place
// before any command opens a decoder.
int main(int argc, char** argv) {
#ifndef _WIN32
    // A reader that goes away (a pipe closed early) makes the write fail with its reason,
    // reported like any other failure, instead of ending the program without a word.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::vector<std::string> args = apedec::Arguments(argc, argv);
    // Recognised only as the sole argument. In "apedec --version info" it is taken for a command
    // name and reported as unknown.
    if (args.size() == 1 && args[0] == "--version") {
        apedec::WriteOut(kVersion);
        return ExitSuccess;
    }
    // The list can become empty here even though arguments were given: "apedec --cpu sse2" alone
    // leaves nothing to run. For a bad level the usage line follows the message that TakeCpuOption
    // has already written.
    if (!TakeCpuOption(args) || args.empty()) {
        apedec::WriteErr(kUsage);
        return ExitUsage;
    }
    // Looks at every argument before "--", not just the first, so "apedec decode --help" prints
    // the same full text and decodes nothing. A file named like a help option has to come after
    // "--".
    for (std::size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
        if (apedec::IsHelpOption(args[i])) {
            apedec::WriteOut(kHelp);
            return ExitSuccess;
        }
    }
    // args is not empty here, as the check above returned otherwise, so args[0] can be read.
    for (const Command& command : kCommands) {
        if (args[0] == command.name)
            return command.run(args);
    }
    // Also reached when the first argument is an option or a file name, since the command has to
    // come first once --cpu is gone.
    apedec::WriteErr("apedec: unknown command " + args[0] + "\n" + kUsage);
    return ExitUsage;
}
