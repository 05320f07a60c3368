// The decoder factory: the extension picks the way of opening, the format version picks the
// decoder. It keeps no state; the decoder it returns owns the source, the stream and the tag
// reader. Reading the link file, the tags and the headers is left to their own classes.
#include "codec/factory/decoder_factory.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "codec/container/ape_source.h"
#include "codec/container/link_file.h"
#include "codec/container/tag_reader.h"
#include "codec/decode/frame_decoder.h"
#include "codec/io/byte_stream.h"
#include "codec/io/text_convert.h"
#include "codec/legacy/legacy_decoder.h"

namespace ape {

namespace {

enum class FileKind { Unknown, Ape, Link };

char16_t Lower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

// True when the text from `at` to its terminator is `extension`, ignoring case.
bool SameExtension(const char16_t* at, const char* extension) {
    for (; *at != 0 && *extension != 0; ++at, ++extension)
        if (Lower(*at) != static_cast<char16_t>(*extension))
            return false;
    return *at == 0 && *extension == 0;
}

// The extension is the text from the last '.' to the end; a name without one is compared
// whole, so it matches nothing.
FileKind KindOf(const char16_t* path) {
    const char16_t* at = path;
    while (*at != 0) ++at;
    while (at > path && *at != u'.') --at;
    if (SameExtension(at, ".ape") || SameExtension(at, ".mac"))
        return FileKind::Ape;
    if (SameExtension(at, ".apl"))
        return FileKind::Link;
    return FileKind::Unknown;
}

// A link file that is not valid: either it cannot be read at all, or it lacks a key.
void NoteInvalidLink(const char16_t* path, StreamOpener& opener, OpenReport* report) {
    if (report == nullptr)
        return;
    std::string why;
    std::unique_ptr<ByteStream> file(opener.OpenExplained(path, &why));
    if (!file)
        report->note(OpenProblem::CannotOpen, std::move(why));
    else
        report->note(OpenProblem::BadLinkFile,
                     "its first 1,023 bytes lack the marker or one of the keys Image File, "
                     "Start Block and Finish Block");
}

// The source of `path` (for a link file, of its image, with the link file's own tag) and the
// range it names; null, with *code and the report filled, when there is none.
ApeSource* OpenSource(const char16_t* path, StreamOpener& opener, OpenReport* report,
                      CodecError& code, std::int32_t* startBlock, std::int32_t* finishBlock,
                      std::u16string* image) {
    *startBlock = -1;
    *finishBlock = -1;
    ApeSource* source = nullptr;
    switch (KindOf(path)) {
        case FileKind::Ape:
            source = new ApeSource(&code, path, nullptr, opener, report);
            break;
        case FileKind::Link: {
            const LinkFile link(path, opener);
            if (!link.isValid()) {
                NoteInvalidLink(path, opener, report);
                break;
            }
            *image = link.getImagePath();
            // The link file may carry a tag of its own; it describes the range.
            std::unique_ptr<TagReader> linkTags(new TagReader(path, true, opener));
            source = new ApeSource(&code, image->c_str(), linkTags.get(), opener, report);
            linkTags.release();  // the source owns it now, whatever its result
            *startBlock = link.getStartBlock();
            *finishBlock = link.getFinishBlock();
            break;
        }
        case FileKind::Unknown:
            NoteProblem(report, OpenProblem::UnhandledName);
            break;
    }
    if (source == nullptr)
        code = ErrorInvalidInput;
    return source;
}

// Answers every query from the file's headers and decodes nothing: what is left of a file that
// no decoder takes, for a program that describes it.
class HeaderDecoder final : public Decoder {
public:
    explicit HeaderDecoder(ApeSource* ownedSource) : source(ownedSource) {}
    CodecError DecodeBlocks(unsigned char*, std::int32_t, std::int32_t* retrieved) override {
        if (retrieved != nullptr)
            *retrieved = 0;
        return ErrorGeneral;
    }
    CodecError SeekToBlock(std::int32_t) override { return ErrorGeneral; }
    DecoderFacts decoderFacts() const override {
        const FileFacts file = FileFacts::Read(*source);
        return {file, 0, file.totalBlocks};
    }
    TagReader* tags() const override { return source->tags(); }
    const ApeFileInfo* fileInfo() const override { return &source->fileInfo(); }
    QueryValue Query(std::int32_t field, QueryValue param1, QueryValue param2) override {
        switch (field) {
            case DecodeCurrentBlock:
            case DecodeCurrentMs:
            case DecodeCurrentBitrate:
                return 0;
            case DecodeTotalBlocks:
                return source->Query(TotalBlocks);
            case DecodeLengthMs:
                return source->Query(LengthMs);
            case DecodeAverageBitrate:
                return source->Query(AverageBitrate);
            default:
                return source->Query(field, param1, param2);
        }
    }

private:
    std::unique_ptr<ApeSource> source;
};

}  // namespace

Decoder* OpenDecoder(const char16_t* path, CodecError* error, StreamOpener& opener,
                     OpenReport* report) {
    CodecError local = ErrorSuccess;
    CodecError& code = error != nullptr ? *error : local;
    code = ErrorSuccess;
    if (path == nullptr || path[0] == 0) {
        code = ErrorBadArgument;
        NoteProblem(report, OpenProblem::NoName);
        return nullptr;
    }
    try {
        std::int32_t startBlock = -1;
        std::int32_t finishBlock = -1;
        std::u16string image;
        ApeSource* source =
            OpenSource(path, opener, report, code, &startBlock, &finishBlock, &image);
        if (source == nullptr)
            return nullptr;
        Decoder* decoder = CreateDecoder(source, startBlock, finishBlock, &code, report);
        if (decoder == nullptr && report != nullptr && !image.empty())
            report->linkImage = EncodeUtf8(image.data(), image.size(), false);
        return decoder;
    } catch (const std::bad_alloc&) {
        code = ErrorGeneral;
        NoteProblem(report, OpenProblem::OutOfMemory);
        return nullptr;
    } catch (...) {
        code = ErrorGeneral;
        NoteProblem(report, OpenProblem::Failed);
        return nullptr;
    }
}

Decoder* OpenDescription(const char16_t* path, CodecError* error, StreamOpener& opener,
                         OpenReport* report, bool* decodable) {
    CodecError local = ErrorSuccess;
    CodecError& code = error != nullptr ? *error : local;
    *decodable = false;
    Decoder* decoder = OpenDecoder(path, &code, opener, report);
    if (decoder != nullptr) {
        *decodable = true;
        return decoder;
    }
    // Only a refusal by the decoders (-1) leaves headers to describe; the rest is the source's.
    if (code != ErrorGeneral)
        return nullptr;
    try {
        CodecError sourceCode = ErrorSuccess;
        std::int32_t startBlock = -1;
        std::int32_t finishBlock = -1;
        std::u16string image;
        std::unique_ptr<ApeSource> source(
            OpenSource(path, opener, nullptr, sourceCode, &startBlock, &finishBlock, &image));
        if (!source || sourceCode != ErrorSuccess)
            return nullptr;
        decoder = new HeaderDecoder(source.get());
        source.release();
        return decoder;
    } catch (...) {
        return nullptr;  // the decoders' refusal stands
    }
}

Decoder* CreateDecoder(ApeSource* source, std::int32_t startBlock, std::int32_t finishBlock,
                       CodecError* error, OpenReport* report) {
    CodecError local = ErrorSuccess;
    CodecError& code = error != nullptr ? *error : local;
    if (source == nullptr)
        return nullptr;
    if (code != ErrorSuccess) {
        delete source;
        NoteProblem(report, OpenProblem::Failed);
        return nullptr;
    }
    std::unique_ptr<ApeSource> owned(source);
    try {
        const QueryValue version = owned->Query(Version);
        DecoderOrError<Decoder> made;
        if (version >= 3930) {
            DecoderOrError<FrameDecoder> frame =
                FrameDecoder::Make(std::move(owned), startBlock, finishBlock, report);
            made = {std::move(frame.decoder), frame.error};
        } else {
            DecoderOrError<LegacyDecoder> legacy =
                LegacyDecoder::Make(std::move(owned), startBlock, finishBlock, report);
            made = {std::move(legacy.decoder), legacy.error};
        }
        code = made.error;
        if (!made.decoder)
            NoteProblem(report, OpenProblem::Failed);
        return made.decoder.release();
    } catch (...) {
        // Only the allocation of the decoder can throw here; the source went with the
        // maker's argument.
        code = ErrorGeneral;
        NoteProblem(report, OpenProblem::OutOfMemory);
        return nullptr;
    }
}

}  // namespace ape
