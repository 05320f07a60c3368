// What stands behind the public interface's opaque qape_decoder: the codec's decoder with the
// facts read once at opening, and what the tag and WAV calls have handed out, kept so that
// their pointers stay valid until qape_close(). The calls themselves live in qape*.cpp.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "codec/container/cue_sheet.h"
#include "codec/decode/decoder.h"
#include "codec/decode/frame_walk.h"
#include "codec/io/stream_opener.h"
#include "quillfen/ape.h"

struct qape_decoder {
    // Declared before the decoder, so that the decoder (and the streams it owns) goes first.
    std::unique_ptr<ape::StreamOpener> opener;
    std::unique_ptr<ape::Decoder> decoder;
    qape_format format{};
    qape_facts facts{};
    // Where the frames lie in the range, for the frame-by-frame calls.
    ape::FrameLayout layout;
    // False for a file opened by qape_open_file_info that no decoder takes.
    bool decodable = true;

    // The tag items' names in UTF-8, made at the first tag call.
    bool tagNamesMade = false;
    std::vector<std::string> tagNames;
    // The WAV header and trailing bytes, read at the first call that asks for them.
    struct WavPart {
        bool read = false;
        qape_error result = QAPE_OK;
        std::vector<unsigned char> bytes;
    };
    WavPart wavHeader;
    WavPart wavTrailer;

    // The name the file was opened by (UTF-8), empty for input of the caller's own, and
    // whether it is a link file: a cue sheet is looked for beside named APE files only.
    std::string path;
    bool linkFile = false;
    // The cue sheet and its tracks in this file, found at the first call that asks.
    struct Disc {
        bool read = false;
        qape_error result = QAPE_ERROR_NOT_FOUND;
        std::string message;
        std::string source;
        ape::CueSheet sheet;
        std::vector<ape::CueSpan> spans;
    };
    Disc disc;
};

namespace qape_detail {

// Hands a UTF-8 text out as the tag calls do: the text and its zero into `buffer` of `size`
// bytes, cut at a character's end when they do not fit (nothing for a size of 0), and the
// whole text's length without the zero into `*length` when it is not null.
void HandOutText(const std::string& text, char* buffer, std::size_t size, std::size_t* length);

}  // namespace qape_detail
