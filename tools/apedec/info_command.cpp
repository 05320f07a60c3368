// apedec info: one "name: value" line per piece of information about each file, then its tag
// fields. The numbers are asked through Query, so any object that answers it can be shown; the
// header record and the tag reader come through their typed calls.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "codec/codec_types.h"
#include "codec/container/ape_file_info.h"
#include "codec/container/ape_source.h"
#include "codec/container/tag_reader.h"
#include "codec/decode/decoder_queries.h"
#include "codec/factory/decoder_factory.h"
#include "codec/io/text_convert.h"
#include "tools/apedec/commands.h"
#include "tools/apedec/tool_common.h"

namespace {

using QueryFunction =
    std::function<ape::QueryValue(std::int32_t, ape::QueryValue, ape::QueryValue)>;

struct InfoLine {
    const char* name;
    std::int32_t field;
};

// The names and their order are relied on by other tools: keep them stable.
const InfoLine kInfoLines[] = {
    {"version", ape::Version},
    {"compressionLevel", ape::CompressionLevel},
    {"formatFlags", ape::FormatFlags},
    {"sampleRate", ape::SampleRate},
    {"bitsPerSample", ape::BitsPerSample},
    {"channels", ape::Channels},
    {"blockAlign", ape::BlockAlign},
    {"blocksPerFrame", ape::BlocksPerFrame},
    {"finalFrameBlocks", ape::FinalFrameBlocks},
    {"totalFrames", ape::TotalFrames},
    {"totalBlocks", ape::TotalBlocks},
    {"lengthMs", ape::LengthMs},
    {"averageBitrate", ape::AverageBitrate},
    {"decompressedBitrate", ape::DecompressedBitrate},
    {"wavHeaderBytes", ape::WavHeaderBytes},
    {"wavTrailingBytes", ape::WavTrailingBytes},
    {"wavDataBytes", ape::WavDataBytes},
    {"apeTotalBytes", ape::ApeTotalBytes},
};

// Text as it is, except that control characters are escaped so that a value stays on its line.
void PrintText(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            std::printf("\\x%02x", c);
        else
            std::putchar(c);
    }
}

void PrintTagFields(ape::TagReader* tags) {
    // Text of an APE tag below version 2000 is in the ANSI code page; ID3v1 fields are stored
    // as UTF-8 already.
    const std::int32_t version = tags->ApeTagVersion();
    const bool ansi = version >= 0 && version < 2000;
    for (std::int32_t i = 0; i < tags->FieldCount(); ++i) {
        const ape::TagField* field = tags->Field(i);
        const std::unique_ptr<char[]> name = ape::Utf16ToUtf8(field->name.get());
        std::printf("tag %s: ", name.get());
        const auto* value = reinterpret_cast<const char*>(field->value.get());
        if (!field->IsText()) {
            std::printf("<%d bytes>", static_cast<int>(field->valueLength));
        } else if (ansi) {
            // The converter stops at a zero byte, so each zero-separated piece goes by itself.
            const auto length = static_cast<std::size_t>(field->valueLength);
            std::size_t start = 0;
            for (;;) {
                const char* piece = value + start;
                const std::unique_ptr<char[]> utf8 = ape::AnsiToUtf8(piece);
                PrintText(utf8.get(), std::strlen(utf8.get()));
                start += std::strlen(piece);
                if (start >= length)
                    break;
                std::printf("\\x00");
                start += 1;
            }
        } else {
            PrintText(value, static_cast<std::size_t>(field->valueLength));
        }
        std::putchar('\n');
    }
}

void PrintInformation(const QueryFunction& query, const ape::ApeFileInfo* info,
                      ape::TagReader* tags) {
    for (const InfoLine& line : kInfoLines) {
        const auto value = static_cast<long long>(query(line.field, 0, 0));
        if (line.field == ape::FormatFlags)
            std::printf("%s: 0x%llx\n", line.name, static_cast<unsigned long long>(value));
        else
            std::printf("%s: %lld\n", line.name, value);
    }
    std::printf("signatureOffset: %d\n",
                info != nullptr ? static_cast<int>(info->signatureOffset) : -1);
    std::printf("seekTableElements: %d\n",
                info != nullptr ? static_cast<int>(info->seekTableElements) : 0);
    std::printf("tagBytes: %d\n", tags != nullptr ? static_cast<int>(tags->TagSize()) : 0);
    if (tags != nullptr)
        PrintTagFields(tags);
}

}  // namespace

int RunInfo(int argc, char** argv) {
    int first = 1;
    for (; first < argc && argv[first][0] == '-' && argv[first][1] != '\0'; ++first) {
        if (std::strcmp(argv[first], "--") == 0) {
            ++first;
            break;
        }
        std::fprintf(stderr, "apedec info: unknown option %s\nusage: apedec info FILE...\n",
                     argv[first]);
        return ExitUsage;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: apedec info FILE...\n");
        return ExitUsage;
    }
    const bool several = argc - first > 1;
    int status = ExitSuccess;
    int failed = 0;
    for (int i = first; i < argc; ++i) {
        const char* path = argv[i];
        if (several)
            std::printf("file: %s\n", path);
        ape::CodecError error = ape::ErrorSuccess;
        const std::u16string name = apedec::PathArgument(path);
        ape::OpenReport report;
        const std::unique_ptr<ape::Decoder> decoder = apedec::OpenDecoding(name, &error, &report);
        std::unique_ptr<ape::ApeSource> file;
        if (!decoder && error == ape::ErrorGeneral) {
            // No decoder takes the file (an older version, a format it refuses): its headers
            // still say what they say.
            file = apedec::OpenSource(path, &error);
            if (!file)
                error = ape::ErrorGeneral;
        }
        if (!decoder && !file) {
            std::fflush(stdout);
            apedec::ReportError(path, error, &report);
            status = ExitFileFailed;
            ++failed;
            continue;
        }
        PrintInformation(
            [&](std::int32_t field, ape::QueryValue p1, ape::QueryValue p2) {
                return decoder ? decoder->Query(field, p1, p2) : file->Query(field, p1, p2);
            },
            decoder ? ape::FileInfoOf(*decoder) : &file->fileInfo(),
            decoder ? ape::TagsOf(*decoder) : file->tags());
    }
    if (several && failed > 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "apedec info: %d of %d files could not be opened\n", failed,
                     argc - first);
    }
    return status;
}
