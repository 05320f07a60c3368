// apedec info: one "name: value" line per piece of information about each file, then its tag
// items. Everything comes through the public interface: the file's facts, and the items with
// their values in UTF-8.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "quillfen/ape.h"
#include "tools/apedec/commands.h"
#include "tools/apedec/tool_common.h"
#include "tools/apedec/tracks.h"

namespace {

struct InfoLine {
    const char* name;
    std::int64_t value;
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

void PrintTagItems(qape_decoder* decoder) {
    qape_tag_info tags{};
    if (qape_get_tag_info(decoder, &tags) != QAPE_OK)
        return;
    std::vector<char> text;
    for (std::int32_t i = 0; i < tags.items; ++i) {
        qape_tag_item item{};
        if (qape_tag_item_at(decoder, i, &item) != QAPE_OK)
            continue;
        std::printf("tag %s: ", item.name);
        std::size_t length = 0;
        if (item.kind != QAPE_TAG_TEXT ||
            qape_tag_item_utf8(decoder, i, nullptr, 0, &length) != QAPE_OK) {
            std::printf("<%d bytes>", static_cast<int>(item.value_size));
        } else {
            text.resize(length + 1);
            qape_tag_item_utf8(decoder, i, text.data(), text.size(), &length);
            PrintText(text.data(), length);
        }
        std::putchar('\n');
    }
}

void PrintInformation(qape_decoder* decoder) {
    qape_file_info f{};
    qape_get_file_info(decoder, &f);
    // The names and their order are relied on by other tools: keep them stable.
    const InfoLine lines[] = {
        {"version", f.version},
        {"compressionLevel", f.compression_level},
        {"formatFlags", f.format_flags},
        {"sampleRate", f.sample_rate},
        {"bitsPerSample", f.bits_per_sample},
        {"channels", f.channels},
        {"blockAlign", f.block_align},
        {"blocksPerFrame", f.blocks_per_frame},
        {"finalFrameBlocks", f.final_frame_blocks},
        {"totalFrames", f.total_frames},
        {"totalBlocks", f.total_blocks},
        {"lengthMs", f.length_ms},
        {"averageBitrate", f.average_bitrate},
        {"decompressedBitrate", f.decompressed_bitrate},
        {"wavHeaderBytes", f.wav_header_bytes},
        {"wavTrailingBytes", f.wav_trailing_bytes},
        {"wavDataBytes", f.wav_data_bytes},
        {"apeTotalBytes", f.ape_total_bytes},
        {"signatureOffset", f.signature_offset},
        {"seekTableElements", f.seek_table_elements},
        {"tagBytes", f.tag_bytes},
    };
    for (const InfoLine& line : lines) {
        const auto value = static_cast<long long>(line.value);
        if (std::strcmp(line.name, "formatFlags") == 0)
            std::printf("%s: 0x%llx\n", line.name, static_cast<unsigned long long>(value));
        else
            std::printf("%s: %lld\n", line.name, value);
    }
    PrintTagItems(decoder);
    apedec::PrintTracks(decoder);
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
        const apedec::DecoderPtr decoder = apedec::OpenForInfo(path);
        if (!decoder) {
            status = ExitFileFailed;
            ++failed;
            continue;
        }
        PrintInformation(decoder.get());
    }
    if (several && failed > 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "apedec info: %d of %d files could not be opened\n", failed,
                     argc - first);
    }
    return status;
}
