// The library's public interface over the codec: the open calls build a decoder through the
// factory (by name, or over the caller's input through an opener that serves it), the getters
// answer from what was read once at opening, and decoding maps the codec's codes to the
// interface's. The decoding itself is the codec's.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "codec/api/qape_decoder.h"
#include "codec/api/reader_stream.h"
#include "codec/codec_types.h"
#include "codec/decode/decoder.h"
#include "codec/factory/decoder_factory.h"
#include "codec/io/memory_stream.h"
#include "codec/io/stream_opener.h"
#include "codec/io/text_convert.h"
#include "codec/open_report.h"
#include "quillfen/ape.h"

namespace {

// Texts in the order of qape_error.
constexpr const char* kErrorTexts[] = {
    "success",
    "bad argument (a null pointer, an empty name or a block outside the file)",
    "the name does not end in .ape, .mac or .apl",
    "the file does not exist or cannot be read",
    "no APE signature found: not an APE file",
    "the version or format is not supported",
    "a header field is impossible",
    "not a valid link file",
    "out of memory",
    "the input could not be read",
    "a frame failed its check: its audio is silent or damaged",
    "the file could not be opened",
    "no such tag item, value or picture",
    "the cue sheet cannot be followed",
};
// The texts are indexed directly by the error code, so a new code needs its text at the same
// place. This check catches a wrong count but not a wrong order.
static_assert(sizeof kErrorTexts / sizeof kErrorTexts[0] == QAPE_ERROR_COUNT,
              "one text for every qape_error");

// The one path under which an opener serves the caller's input: an APE file's extension.
constexpr char16_t kInputName[] = u"input.ape";

// Serves the caller's callbacks; a reader without a size cannot be opened.
class ReaderOpener final : public ape::StreamOpener {
public:
    ReaderOpener(const qape_reader& reader, bool buffered)
        : callbacks(reader), windowed(buffered) {}
    ape::ByteStream* OpenStream(const char16_t* path) override {
        return OpenExplained(path, nullptr);
    }
    ape::ByteStream* OpenExplained(const char16_t*, std::string* why) override {
        std::unique_ptr<ape::ReaderStream> stream(new (std::nothrow)
                                                      ape::ReaderStream(callbacks, windowed));
        if (stream && stream->GetSize() < 0) {
            if (why != nullptr)
                *why = "the reader gives no size";
            stream.reset();
        }
        // Only the first stream finds the callbacks where the user left them (at the start);
        // a later one, opened after another has read, seeks before its first read.
        if (stream && opened++ > 0)
            stream->forgetReaderPosition();
        return stream.release();
    }

private:
    qape_reader callbacks;
    bool windowed;
    int opened = 0;
};

// Serves bytes in memory that the caller keeps.
class MemoryOpener final : public ape::StreamOpener {
public:
    // Keeps the pointer and copies nothing: the caller's bytes must stay in place and unchanged
    // until the decoder is closed. Each stream opened is a new object over these same bytes.
    MemoryOpener(const void* data, std::size_t size) : bytes(data), length(size) {}
    ape::ByteStream* OpenStream(const char16_t*) override {
        return new (std::nothrow) ape::MemoryStream(bytes, length);
    }

private:
    const void* bytes;
    std::size_t length;
};

qape_error ErrorOf(ape::OpenProblem problem) {
    switch (problem) {
        case ape::OpenProblem::NoName:
            return QAPE_ERROR_ARGUMENT;
        case ape::OpenProblem::UnhandledName:
            return QAPE_ERROR_NAME;
        case ape::OpenProblem::CannotOpen:
            return QAPE_ERROR_OPEN;
        case ape::OpenProblem::NoSignature:
            return QAPE_ERROR_SIGNATURE;
        case ape::OpenProblem::Unsupported:
            return QAPE_ERROR_UNSUPPORTED;
        case ape::OpenProblem::ImpossibleField:
        case ape::OpenProblem::Truncated:
            return QAPE_ERROR_HEADER;
        case ape::OpenProblem::BadLinkFile:
            return QAPE_ERROR_LINK;
        case ape::OpenProblem::OutOfMemory:
            return QAPE_ERROR_MEMORY;
        case ape::OpenProblem::None:
        case ape::OpenProblem::Failed:
            break;
    }
    return QAPE_ERROR_FAILED;
}

// A null buffer or a size of 0 means that the caller wants no text. Otherwise the text is cut to
// fit and always ends in a zero: with a size of 5, "success" becomes "succ".
void WriteMessage(char* message, std::size_t size, const std::string& text) {
    if (message != nullptr && size > 0)
        std::snprintf(message, size, "%s", text.c_str());
}

std::int32_t Int32(ape::QueryValue value) {
    return static_cast<std::int32_t>(value);
}

// What the getters answer, from the decoder's typed facts: none of it changes while the
// decoder lives. Times and bitrates of the range are the decoder's own answers.
void ReadFacts(qape_decoder& d) {
    ape::Decoder& decoder = *d.decoder;
    const ape::DecoderFacts facts = decoder.decoderFacts();
    const ape::FileFacts& file = facts.file;
    d.format = qape_format{file.sampleRate, file.channels, file.bitsPerSample, file.blockAlign};
    d.facts.version = file.version;
    d.facts.compression_level = file.compressionLevel;
    d.facts.format_flags = file.formatFlags;
    d.facts.blocks_per_frame = file.blocksPerFrame;
    d.facts.total_frames = file.totalFrames;
    d.facts.first_block = facts.rangeStart;
    d.facts.total_blocks = facts.rangeBlocks;
    // This and the next two answers come from queries, not from the typed facts, and are stored so
    // that the getters need only a const decoder.
    d.facts.length_ms = decoder.Query(ape::DecodeLengthMs);
    d.facts.average_bitrate = Int32(decoder.Query(ape::DecodeAverageBitrate));
    d.facts.file_bytes = decoder.Query(ape::ApeTotalBytes);
    d.layout.rangeStart = facts.rangeStart;
    d.layout.rangeBlocks = facts.rangeBlocks;
    // The layout keeps at least 1 block per frame, because with 0 no block could be assigned to a
    // frame. The facts handed to the caller keep the number as the file gives it.
    d.layout.blocksPerFrame = std::max(file.blocksPerFrame, 1);
}

// How the open calls take a file that no decoder takes.
enum class OpenMode { Decode, Describe };

// Opens `path` through `opener` (null: the files on disk) and hands out the decoder.
qape_error Open(const char16_t* path, std::unique_ptr<ape::StreamOpener> opener, qape_decoder** out,
                char* message, std::size_t messageSize, OpenMode mode = OpenMode::Decode) {
    *out = nullptr;
    std::unique_ptr<qape_decoder> d(new (std::nothrow) qape_decoder);
    if (!d) {
        WriteMessage(message, messageSize, kErrorTexts[QAPE_ERROR_MEMORY]);
        return QAPE_ERROR_MEMORY;
    }
    d->opener = std::move(opener);
    ape::CodecError code = ape::ErrorSuccess;
    ape::OpenReport report;
    ape::StreamOpener& files = d->opener ? *d->opener : ape::FileStreams();
    if (mode == OpenMode::Describe)
        d->decoder.reset(ape::OpenDescription(path, &code, files, &report, &d->decodable));
    else
        d->decoder.reset(ape::OpenDecoder(path, &code, files, &report));
    if (!d->decoder) {
        if (report.problem == ape::OpenProblem::None)
            report.note(ape::OpenProblem::Failed, ape::DescribeError(code));
        WriteMessage(message, messageSize, ape::DescribeReport(report));
        return ErrorOf(report.problem);
    }
    ReadFacts(*d);
    // A file that decodes may still end early: the message then says what is missing.
    const std::string said = !d->decodable            ? ape::DescribeReport(report)
                             : report.warning.empty() ? std::string(kErrorTexts[QAPE_OK])
                                                      : report.warning;
    WriteMessage(message, messageSize, said);
    *out = d.release();
    return QAPE_OK;
}

// Keeps the name a file was opened by, for the cue sheet beside it.
void NoteName(qape_decoder& d, const char* path) {
    d.path = path;
    const std::size_t length = d.path.size();
    d.linkFile = length >= 4 && d.path[length - 4] == '.' && (d.path[length - 3] | 0x20) == 'a' &&
                 (d.path[length - 2] | 0x20) == 'p' && (d.path[length - 1] | 0x20) == 'l';
}

// Shared end of the open calls for bad arguments. The out pointer may be the very argument that is
// null, so it is tested before it is cleared.
qape_error Refuse(qape_decoder** out, char* message, std::size_t messageSize) {
    if (out != nullptr)
        *out = nullptr;
    WriteMessage(message, messageSize, kErrorTexts[QAPE_ERROR_ARGUMENT]);
    return QAPE_ERROR_ARGUMENT;
}

// The interface's code for what DecodeBlocks returned with `got` blocks.
qape_error DecodeResult(ape::CodecError code, std::int32_t got) {
    // The block count decides what a general error means. With 500 blocks delivered it is a
    // damaged frame, and the caller can go on with the audio it got; with 0 blocks it is a plain
    // failure. Read and memory errors keep their own codes whatever the count.
    if (code == ape::ErrorSuccess)
        return QAPE_OK;
    if (code == ape::ErrorGeneral && got > 0)
        return QAPE_ERROR_FRAME;
    if (code == ape::ErrorRead)
        return QAPE_ERROR_READ;
    if (code == ape::ErrorMemory)
        return QAPE_ERROR_MEMORY;
    return QAPE_ERROR_FAILED;
}

qape_error OpenReader(const qape_reader* reader, qape_decoder** decoder, char* message,
                      std::size_t message_size, OpenMode mode, bool windowed = false) {
    if (reader == nullptr || reader->read == nullptr || reader->seek == nullptr ||
        reader->size == nullptr || decoder == nullptr)
        return Refuse(decoder, message, message_size);
    std::unique_ptr<ape::StreamOpener> opener(new (std::nothrow) ReaderOpener(*reader, windowed));
    if (!opener) {
        *decoder = nullptr;
        WriteMessage(message, message_size, kErrorTexts[QAPE_ERROR_MEMORY]);
        return QAPE_ERROR_MEMORY;
    }
    return Open(kInputName, std::move(opener), decoder, message, message_size, mode);
}

}  // namespace

extern "C" {

const char* qape_version(void) {
    return QAPE_VERSION_STRING;
}

const char* qape_error_text(qape_error error) {
    // A C caller can pass any integer as the enum, so both ends are checked before the table is
    // indexed.
    if (error < QAPE_OK || error >= QAPE_ERROR_COUNT)
        return "unknown error";
    return kErrorTexts[error];
}

qape_error qape_open_file(const char* path, qape_decoder** decoder, char* message,
                          std::size_t message_size) {
    if (path == nullptr || path[0] == 0 || decoder == nullptr)
        return Refuse(decoder, message, message_size);
    // UTF-8 in full, four-byte sequences as surrogate pairs, as the file streams take them.
    const std::u16string name = ape::DecodeUtf8(path, std::strlen(path), SIZE_MAX);
    const qape_error result = Open(name.c_str(), nullptr, decoder, message, message_size);
    if (result == QAPE_OK)
        NoteName(**decoder, path);
    return result;
}

qape_error qape_open_file_info(const char* path, qape_decoder** decoder, char* message,
                               std::size_t message_size) {
    if (path == nullptr || path[0] == 0 || decoder == nullptr)
        return Refuse(decoder, message, message_size);
    const std::u16string name = ape::DecodeUtf8(path, std::strlen(path), SIZE_MAX);
    const qape_error result =
        Open(name.c_str(), nullptr, decoder, message, message_size, OpenMode::Describe);
    if (result == QAPE_OK)
        NoteName(**decoder, path);
    return result;
}

qape_error qape_open_reader(const qape_reader* reader, qape_decoder** decoder, char* message,
                            std::size_t message_size) {
    return OpenReader(reader, decoder, message, message_size, OpenMode::Decode);
}

qape_error qape_open_reader_buffered(const qape_reader* reader, qape_decoder** decoder,
                                     char* message, std::size_t message_size) {
    return OpenReader(reader, decoder, message, message_size, OpenMode::Decode, true);
}

qape_error qape_open_reader_info(const qape_reader* reader, qape_decoder** decoder, char* message,
                                 std::size_t message_size) {
    return OpenReader(reader, decoder, message, message_size, OpenMode::Describe);
}

qape_error qape_open_memory(const void* data, std::size_t size, qape_decoder** decoder,
                            char* message, std::size_t message_size) {
    // Null data is accepted together with size 0, as an empty input; the opening then decides
    // about it.
    if ((data == nullptr && size > 0) || decoder == nullptr)
        return Refuse(decoder, message, message_size);
    std::unique_ptr<ape::StreamOpener> opener(new (std::nothrow) MemoryOpener(data, size));
    if (!opener) {
        *decoder = nullptr;
        WriteMessage(message, message_size, kErrorTexts[QAPE_ERROR_MEMORY]);
        return QAPE_ERROR_MEMORY;
    }
    return Open(kInputName, std::move(opener), decoder, message, message_size);
}

// Frees the decoder and the opener it owns. Null is allowed, so the pointer left by a failed open
// can be passed too.
void qape_close(qape_decoder* decoder) {
    delete decoder;
}

// Copies what was stored at opening, so it also answers for a decoder that can only describe its
// file.
qape_error qape_get_format(const qape_decoder* decoder, qape_format* format) {
    if (decoder == nullptr || format == nullptr)
        return QAPE_ERROR_ARGUMENT;
    *format = decoder->format;
    return QAPE_OK;
}

qape_error qape_get_facts(const qape_decoder* decoder, qape_facts* facts) {
    if (decoder == nullptr || facts == nullptr)
        return QAPE_ERROR_ARGUMENT;
    *facts = decoder->facts;
    return QAPE_OK;
}

qape_error qape_decode(qape_decoder* decoder, void* buffer, std::int32_t blocks,
                       std::int32_t* decoded) {
    // Cleared before the other checks, so that the count is 0 on every early return.
    if (decoded != nullptr)
        *decoded = 0;
    if (decoder == nullptr || buffer == nullptr || decoded == nullptr || blocks < 0)
        return QAPE_ERROR_ARGUMENT;
    if (!decoder->decodable)
        return QAPE_ERROR_UNSUPPORTED;
    // The request is cut to what is left of the range: with 1000 blocks in all and the position at
    // 900, asking for 200 decodes 100. The minimum is taken in 64 bits and cannot exceed blocks,
    // so the cast back loses nothing.
    const std::int64_t left = decoder->facts.total_blocks - qape_position(decoder);
    const auto want = static_cast<std::int32_t>(std::min<std::int64_t>(blocks, left));
    // The end of the range is not an error: the caller sees success with 0 blocks decoded. A
    // request for 0 blocks looks the same.
    if (want <= 0)
        return QAPE_OK;
    std::int32_t got = 0;
    const ape::CodecError code =
        decoder->decoder->DecodeBlocks(static_cast<unsigned char*>(buffer), want, &got);
    *decoded = std::max(got, 0);
    // The count is already stored, so an error can come together with usable blocks; callers
    // should read both.
    return DecodeResult(code, got);
}

// Programs built with an earlier header allocate 24 bytes for a frame record wherever a 64-bit
// integer is aligned to 8 (x86-64, and Windows in both widths): the record must not grow.
static_assert(alignof(std::int64_t) != 8 || sizeof(qape_frame) == 24,
              "qape_frame keeps the size of the earlier headers");

qape_error qape_decode_frame(qape_decoder* decoder, void* buffer, std::size_t capacity,
                             qape_frame* frame) {
    if (decoder == nullptr || buffer == nullptr || frame == nullptr)
        return QAPE_ERROR_ARGUMENT;
    if (!decoder->decodable)
        return QAPE_ERROR_UNSUPPORTED;
    const ape::FrameLayout& layout = decoder->layout;
    const std::int64_t position = qape_position(decoder);
    *frame = qape_frame{};
    frame->index = layout.frameOf(position);
    frame->first_block = position;
    frame->ok = 1;
    if (position >= layout.rangeBlocks)
        return QAPE_OK;
    const std::size_t fits = capacity / static_cast<std::size_t>(decoder->format.block_align);
    if (fits == 0)
        return QAPE_ERROR_ARGUMENT;
    const ape::FramePiece piece = ape::DecodeFramePiece(
        *decoder->decoder, layout, position, static_cast<unsigned char*>(buffer),
        static_cast<std::int32_t>(std::min<std::size_t>(fits, INT32_MAX)));
    frame->blocks = piece.blocks;
    frame->ok = piece.passed() ? 1 : 0;
    frame->wide = piece.wide ? 1 : 0;
    if (piece.code == ape::ErrorSuccess && piece.blocks == 0)
        return QAPE_ERROR_FAILED;  // the decoder delivered nothing before the range's end
    // A frame that failed is the frame's failure even when none of its blocks came (the
    // frame could not be reached); the next call delivers its silence.
    if (piece.code == ape::ErrorGeneral)
        return QAPE_ERROR_FRAME;
    return DecodeResult(piece.code, piece.blocks);
}

// Block numbers count from the start of the decoder's range, not of the file. The block just past
// the last is refused, so one cannot seek to the end itself.
qape_error qape_seek(qape_decoder* decoder, std::int64_t block) {
    if (decoder == nullptr || block < 0 || block >= decoder->facts.total_blocks)
        return QAPE_ERROR_ARGUMENT;
    if (!decoder->decodable)
        return QAPE_ERROR_UNSUPPORTED;
    const ape::CodecError code = decoder->decoder->SeekToBlock(static_cast<std::int32_t>(block));
    // No blocks are delivered by a seek, so the count is 0 and a general error becomes a plain
    // failure, never a frame error.
    return code == ape::ErrorSuccess ? QAPE_OK : DecodeResult(code, 0);
}

qape_error qape_seek_frame(qape_decoder* decoder, std::int32_t index) {
    if (decoder == nullptr)
        return QAPE_ERROR_ARGUMENT;
    const qape_facts& facts = decoder->facts;
    // Widened before multiplying: frame 30000 of 73728 blocks starts at 2211840000, more than 32
    // bits signed can hold.
    const std::int64_t frameStart = static_cast<std::int64_t>(index) * facts.blocks_per_frame;
    // A frame that ends before a link's range begins is outside it, like one past its end.
    if (index < 0 || index >= facts.total_frames ||
        frameStart + facts.blocks_per_frame <= facts.first_block)
        return QAPE_ERROR_ARGUMENT;
    // Turns a file position into one in the range. With 100 blocks per frame and a range starting
    // at 250, frame 1 ends at 200 and was refused above; frame 2 starts at 200, before the range,
    // and goes to block 0; frame 3 goes to block 50. A frame starting past the range's end is
    // refused by qape_seek.
    return qape_seek(decoder, std::max<std::int64_t>(frameStart - facts.first_block, 0));
}

// The position is in the same count that qape_seek takes. The decode calls ask for it each time
// and keep no copy, so it cannot fall out of step with the decoder.
std::int64_t qape_position(qape_decoder* decoder) {
    if (decoder == nullptr)
        return -1;
    return decoder->decoder->Query(ape::DecodeCurrentBlock);
}

}  // extern "C"
