// apewrite: writes APE files from PCM WAV files for tests (an encoder for fixtures only).
// Options choose version, level, frame size, header storage, extra bytes, tags and a frame
// with a wrong check word. Exit codes: 0 written, 1 the input cannot be coded, 2 bad usage.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "writer/lib/ape_file_writer.h"
#include "writer/lib/wav_file.h"

namespace {

// Turns a command line into a set of writer options, then runs one WAV file through parse, encode
// and write. Arguments are read left to right and checked one at a time; rules that tie options
// together are checked only once the loop has ended, so the order of options does not matter. A
// usage error returns before any file is opened. After that, failures travel as exceptions to a
// single handler in main, and the output file is opened only when the complete APE image is in
// memory.
const char kUsage[] = "usage: apewrite [options] IN.wav OUT.ape  (apewrite --help for more)\n";

// Goes to stdout when asked for, while the short usage text goes to stderr after an error. The
// defaults and version limits quoted here are plain text, so they must be changed by hand together
// with the option checks in main.
const char kHelp[] =
    "apewrite - write an APE file from a PCM WAV file (a fixture writer for tests)\n"
    "\n"
    "usage: apewrite [options] IN.wav OUT.ape\n"
    "\n"
    "Input: RIFF/WAVE PCM, 8, 16 or 24 bits, mono or stereo, any sample rate.\n"
    "\n"
    "options:\n"
    "  --version V           format version (default 3990): 3930 to 65535, or a legacy\n"
    "                        version, 0 to 3890 or 3900 to 3920; 3980 and later use the\n"
    "                        current layout, earlier versions the old one; 3990 and later\n"
    "                        code the residuals around a running pivot\n"
    "  --level L             compression level 1000..5000 (5000 from 3950; default 2000)\n"
    "  --blocks-per-frame N  blocks per frame (current layout only; default 73728, or\n"
    "                        294912 at level 5000); the old layout fixes it by version\n"
    "  --frame-crc           legacy versions: frames carry a CRC-32 word (the default)\n"
    "  --no-frame-crc        legacy versions: frames carry a coded checksum instead; from\n"
    "                        3900 on such frames hold no audio, so only silence is written\n"
    "  --no-peak-level       old layout: leave out the peak level field\n"
    "  --no-seek-elements    old layout: leave out the seek element count field\n"
    "  --header stored|synthesised\n"
    "                        keep the WAV file's header bytes (default) or let the decoder\n"
    "                        synthesise a 44-byte one\n"
    "  --trailing-bytes N    N bytes after the audio: taken from the WAV file's bytes after\n"
    "                        its audio, generated where it has fewer (default: all of them)\n"
    "  --id3v2 N             an ID3v2 tag of N bytes (at least 10) before the signature\n"
    "  --junk N              N junk bytes before the signature (the decoder looks for the\n"
    "                        signature up to 1 MiB past any ID3v2 tag)\n"
    "  --ape-tag KEY=VALUE   an item of an APE tag at the end (repeatable)\n"
    "  --id3v1 TITLE         an ID3v1 tag with this title at the very end\n"
    "  --damage-frame I      store a wrong check word in frame I (counted from 0)\n"
    "  --wide-stage          from 3950: the stage predictor's history, taps and sums in 64\n"
    "                        bits; says how many frames a 32-bit decode gets wrong\n"
    "  --help                this text\n"
    "\n"
    "exit codes: 0 file written, 1 input unreadable or not codable, 2 bad usage\n";

// Accepts a decimal number only if strtoll consumes the whole string and the result lies in lo to
// hi, both included. On failure *out is left untouched.
bool ParseNumber(const char* text, long long lo, long long hi, long long* out) {
    char* end = nullptr;
    // strtoll reports overflow through errno but never clears it, so an old error would otherwise
    // reject a good number.
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    // end == text catches text without digits, such as an empty argument; *end catches leftovers,
    // so "12x" and "0x10" both fail at the x.
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

// Returns the exit code so that main can report and leave in one statement, as return Usage(...).
int Usage(const std::string& message) {
    std::fprintf(stderr, "apewrite: %s\n%s", message.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    fixture::WriterOptions options;
    // The frameCrc option alone cannot tell its default from an explicit choice, and the version
    // check after the loop needs to know.
    bool frameCrcGiven = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Must be tested before each ++i below, which would otherwise step past the last argument.
        const bool hasValue = i + 1 < argc;
        long long n = 0;
        // Acts at once, so arguments after it are not looked at, while a bad option before it
        // still ends in a usage error.
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (arg == "--version" || arg == "--level" || arg == "--blocks-per-frame" ||
                   arg == "--trailing-bytes" || arg == "--id3v2" || arg == "--junk" ||
                   arg == "--damage-frame") {
            if (!hasValue)
                return Usage(arg + " needs a number");
            // The increment consumes the value, so the loop continues with the argument after it.
            // The upper limit is the largest 32-bit signed value, which keeps the casts to int
            // below lossless.
            if (!ParseNumber(argv[++i], 0, 0x7FFFFFFF, &n))
                return Usage("bad number for " + arg + ": " + argv[i]);
            if (arg == "--version") {
                if (!fixture::VersionSupported(static_cast<int>(n)))
                    return Usage("version must be 0 to 3890, 3900 to 3920 or 3930 to 65535");
                options.version = static_cast<int>(n);
            } else if (arg == "--level") {
                // The remainder test alone would let 0 and 6000 through; the range test alone
                // would let 2500 through.
                if (n % 1000 != 0 || n < 1000 || n > 5000)
                    return Usage("level must be 1000, 2000, 3000, 4000 or 5000");
                options.level = static_cast<int>(n);
            } else if (arg == "--blocks-per-frame") {
                if (n < 1)
                    return Usage("blocks per frame must be at least 1");
                options.blocksPerFrame = static_cast<std::int32_t>(n);
            } else if (arg == "--trailing-bytes") {
                options.trailingBytes = n;
            } else if (arg == "--id3v2") {
                if (n < 10)
                    return Usage("an ID3v2 tag has at least 10 bytes");
                options.id3v2Bytes = n;
            } else if (arg == "--junk") {
                options.junkBytes = n;
            } else {
                options.damageFrame = n;
            }
        } else if (arg == "--header") {
            if (!hasValue)
                return Usage("--header needs stored or synthesised");
            const std::string v = argv[++i];
            if (v == "stored")
                options.storeHeader = true;
            else if (v == "synthesised" || v == "synthesized")
                options.storeHeader = false;
            else
                return Usage("--header takes stored or synthesised");
        } else if (arg == "--frame-crc" || arg == "--no-frame-crc") {
            options.frameCrc = arg == "--frame-crc";
            frameCrcGiven = true;
        } else if (arg == "--wide-stage") {
            options.wideStage = true;
        } else if (arg == "--no-peak-level") {
            options.peakLevel = false;
        } else if (arg == "--no-seek-elements") {
            options.seekElements = false;
        } else if (arg == "--ape-tag") {
            if (!hasValue)
                return Usage("--ape-tag needs KEY=VALUE");
            const std::string item = argv[++i];
            // Splits at the first equals sign: "Title=a=b" gives the key "Title" and the value
            // "a=b". An empty value is accepted, an empty key is not.
            const std::size_t eq = item.find('=');
            if (eq == std::string::npos || eq == 0)
                return Usage("--ape-tag needs KEY=VALUE");
            options.apeTag.emplace_back(item.substr(0, eq), item.substr(eq + 1));
        } else if (arg == "--id3v1") {
            if (!hasValue)
                return Usage("--id3v1 needs a title");
            options.id3v1 = true;
            // Takes the next argument whatever it looks like, so a title may begin with a dash.
            options.id3v1Title = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown option " + arg);
        } else {
            // A lone "-" also lands here as an ordinary file name, because the option test above
            // wants more than one character.
            files.push_back(arg);
        }
    }
    if (files.size() != 2)
        return Usage("expected IN.wav and OUT.ape");
    // Level and version depend on each other, so this waits until both are final: "--level 5000
    // --version 3950" is judged on the pair, not on the version held when the level was read.
    if (!fixture::LevelSupportedFor(options.level, options.version))
        return Usage("level 5000 needs version 3950 or later");
    if (frameCrcGiven && options.version >= 3930)
        return Usage("--frame-crc and --no-frame-crc apply to versions below 3930 only");
    if ((!options.peakLevel || !options.seekElements) && options.version >= 3980)
        return Usage("--no-peak-level and --no-seek-elements apply to the old layout only");
    // The option accepts only 1 and up, so a value above 0 is taken to mean that it was given.
    if (options.version < 3980 && options.blocksPerFrame > 0)
        return Usage("--blocks-per-frame applies to versions 3980 and later only");
    if (options.wideStage && options.version < 3950)
        return Usage("--wide-stage applies to versions 3950 and later only");

    try {
        std::ifstream in(files[0], std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot open " + files[0]);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration. The whole file is read, byte for byte, because the stream is
        // binary.
        const fixture::Bytes wav((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
        const fixture::PcmAudio audio = fixture::ParseWav(wav);
        std::int64_t overflowFrames = 0;
        const fixture::Bytes ape = fixture::WriteApe(audio, options, &overflowFrames);
        // Truncation happens here, after parsing and encoding have succeeded, so an input that
        // cannot be coded leaves an existing output file as it was.
        std::ofstream out(files[1], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(ape.data()),
                  static_cast<std::streamsize>(ape.size()));
        // Closing flushes buffered bytes and records a failure in the stream state, so the test
        // below covers opening, writing and flushing together. Testing before the close could miss
        // a full disk.
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + files[1]);
        std::fprintf(stderr, "%s: version %d, level %d, %d ch, %d bits, %lld blocks, %zu bytes\n",
                     files[1].c_str(), options.version, options.level, audio.channels, audio.bits,
                     static_cast<long long>(audio.blocks()), ape.size());
        if (options.wideStage)
            std::fprintf(stderr, "%s: 64-bit stage sums; %lld frames overflow in 32 bits\n",
                         files[1].c_str(), static_cast<long long>(overflowFrames));
    } catch (const std::exception& e) {
        // Also receives standard library exceptions such as a failed allocation, which therefore
        // end with exit code 1 too.
        std::fprintf(stderr, "apewrite: %s: %s\n", files[0].c_str(), e.what());
        return 1;
    }
    return 0;
}
