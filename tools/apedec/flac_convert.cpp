// apedec's conversion of a whole file to FLAC: the metadata gathered from the tag and the
// stored WAV header, the frames decoded on the threads asked for and encoded in order, and
// the file removed again when anything fails. The encoding is flac_output.cpp's.
#include "tools/apedec/flac_convert.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "tools/apedec/commands.h"
#include "tools/apedec/flac_meta.h"
#include "tools/apedec/frame_reports.h"
#include "tools/apedec/input.h"
#include "tools/apedec/output.h"
#include "tools/apedec/parallel_walk.h"
#include "tools/apedec/progress_bar.h"
#include "tools/apedec/system.h"
#include "tools/apedec/tool_common.h"

namespace apedec {
namespace {

namespace fs = std::filesystem;

// `ok` carries over from call to call: once it is false the getter is not called again, so a
// caller can fetch several blocks and test once. An empty result alone does not tell failure from
// an empty block; `ok` does. The bytes are copied out of the decoder's memory.
ByteVector Bytes(qape_decoder* decoder,
                 qape_error (*get)(qape_decoder*, const void**, std::size_t*), bool* ok) {
    const void* data = nullptr;
    std::size_t size = 0;
    *ok = *ok && get(decoder, &data, &size) == QAPE_OK;
    const auto* bytes = static_cast<const unsigned char*>(data);
    return *ok && size > 0 ? ByteVector(bytes, bytes + size) : ByteVector();
}

// A dot counts only after the last separator: "a.b/song" becomes "a.b/song.flac", and
// "a.b/song.ape" gives the same name.
std::string DefaultOutput(const std::string& input) {
    const std::size_t slash = input.find_last_of("/\\");
    const std::size_t dot = input.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? input.substr(0, dot) : input) + ".flac";
}

}  // namespace

bool ParseFlacLevel(const char* text, int* level) {
    // One digit and nothing after it, so "10" and "5x" are refused. An empty text fails the first
    // comparison, before text[1] is read. `level` is left alone on failure.
    if (text[0] < '0' || text[0] > '8' || text[1] != 0)
        return false;
    *level = text[0] - '0';
    return true;
}

bool IsFlacName(const std::string& name) {
    if (name.size() < 5)
        return false;
    std::string end = name.substr(name.size() - 5);
    // Only the letters A to Z are folded, by hand, so the result does not depend on the locale.
    for (char& c : end)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return end == ".flac";
}

// Never fails as a whole: when the WAV pieces cannot be kept, a note is written and the comments
// and pictures are still returned.
OutputMeta FileMeta(qape_decoder* decoder, const char* path) {
    OutputMeta meta;
    meta.comments = TagComments(decoder);
    meta.pictures = TagPictures(decoder);
    bool ok = true;
    const ByteVector header = Bytes(decoder, qape_get_wav_header, &ok);
    const ByteVector trailer = Bytes(decoder, qape_get_wav_trailer, &ok);
    qape_facts facts{};
    qape_format format{};
    // The reason shown when one of the decoder calls below fails; SplitWavFile puts its own reason
    // in its place. The tests run in order and stop at the first failure, so the split sees only
    // blocks and facts that were read. Its size argument is the PCM's length: 1000 blocks of 4
    // bytes make 4000.
    std::string why = "the stored WAV header or trailing bytes cannot be read";
    if (!ok || qape_get_facts(decoder, &facts) != QAPE_OK ||
        qape_get_format(decoder, &format) != QAPE_OK ||
        !SplitWavFile(header, trailer, facts.total_blocks * format.block_align, &meta.riffPieces,
                      &why))
        WriteErr(Format("%s: the original WAV header is not kept: %s\n", path, why.c_str()));
    return meta;
}

// The encoder is made first, then the input opened, then the output placed, so each failure leaves
// less to undo. From there on, leaving early means releasing the encoder and then abandoning the
// temporary file.
int DecodeToFlac(const ConvertRequest& request) {
    const char* input = request.input.c_str();
    std::string why;
    std::unique_ptr<AudioOutput> output = MakeFlacOutput(request.level, &why);
    if (!output) {
        WriteErr(Format("apedec: %s\n", why.c_str()));
        return ExitFileFailed;
    }
    Log log;
    const std::unique_ptr<Input> opened = Input::Open(request.input, Input::Purpose::Decode, log);
    // Shown whether or not opening worked, so its messages come before the progress bar starts.
    log.show();
    if (!opened)
        return ExitFileFailed;
    qape_decoder* const decoder = opened->decoder();
    const std::string outName =
        request.output.empty() ? DefaultOutput(request.input) : request.output;
    // Written under a temporary name beside the target, which it replaces only when complete:
    // a failure leaves an existing file as it was.
    OutputFile place;
    if (!place.openByName(outName, request.force)) {
        WriteErr("apedec: " + place.error() + "\n");
        return ExitFileFailed;
    }
    // Names are UTF-8 throughout the tool; u8path converts them to the platform's own form, which
    // a plain path constructor would not do on Windows.
    const fs::path outPath = fs::u8path(place.temporaryName());
    qape_format format{};
    qape_facts facts{};
    qape_get_format(decoder, &format);
    qape_get_facts(decoder, &facts);
    const OutputMeta meta = FileMeta(decoder, input);
    if (!output->begin(outPath, format, facts.total_blocks, meta, &why)) {
        WriteErr("apedec: " + outName + ": " + why + "\n");
        // The encoder goes before the file it was given: on Windows a file that is still open
        // normally cannot be removed.
        output.reset();
        place.abandon();
        return ExitFileFailed;
    }
    ProgressBar bar(StderrIsTerminal());
    const WalkResult result = DecodeRangeParallel(
        decoder, [&opened] { return opened->openAnother(); }, request.threads,
        [&output](const unsigned char* data, std::size_t bytes) {
            return output->write(data, bytes);
        },
        [&bar](std::int64_t done, std::int64_t total) { bar.show(done, total); });
    bar.finish();
    // The tests stop at the first failure, so finish() runs only when every block of PCM was
    // decoded and accepted. A partial stream is never finished as if it were whole.
    const bool written = !result.sinkFailed && result.error == QAPE_OK && output->finish(&why);
    // Released on both paths, before the temporary file is either abandoned or moved to its final
    // name.
    output.reset();
    if (!written) {
        // A decoding error is reported in place of an output error. When only the output failed,
        // `why` may be empty, since write() is not given it, and a general text is used.
        if (result.error != QAPE_OK)
            ReportError(log, request.input, StatusOf(result.error));
        log.show();
        if (result.error == QAPE_OK)
            WriteErr("apedec: " + outName + ": " + (why.empty() ? "writing failed" : why) + "\n");
        place.abandon();
        return ExitFileFailed;
    }
    if (!place.commit()) {
        WriteErr("apedec: " + place.error() + "\n");
        return ExitFileFailed;
    }
    WriteErr(Format("%s: %s to %s (FLAC level %d), %s, %lld blocks\n", input,
                    result.failedFrames == 0 ? "decoded" : "decoded with damage", outName.c_str(),
                    request.level, DescribeFrames(result).c_str(),
                    static_cast<long long>(result.blocks)));
    // Damaged frames do not discard the file: it has been committed by now, and status 3 tells the
    // caller of the damage.
    return result.failedFrames == 0 ? ExitSuccess : ExitFrameFailed;
}

}  // namespace apedec
