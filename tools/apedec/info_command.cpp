// apedec info: one "name: value" line per piece of information about each file, then its tag
// items. Everything comes through the public interface: the file's facts, and the items with
// their values in UTF-8. Inputs are opened as the other commands open them (input.h).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "quillfen/ape.h"
#include "tools/apedec/commands.h"
#include "tools/apedec/input.h"
#include "tools/apedec/system.h"
#include "tools/apedec/tool_common.h"
#include "tools/apedec/tracks.h"

namespace {

struct InfoLine {
    const char* name;
    std::int64_t value;
};

// Text as it is, except that control characters are escaped so that a value stays on its line.
void PrintText(std::string& out, const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        // Made unsigned so that bytes from 0x80 up, which make up the non-ASCII characters of
        // UTF-8, do not turn negative and get escaped. A tab comes out as \x09.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            out += apedec::Format("\\x%02x", c);
        else
            out += static_cast<char>(c);
    }
}

// Writes one line per item. An item that cannot be read is skipped, while one without printable
// text still gets a line giving its size.
void PrintTagItems(std::string& out, qape_decoder* decoder) {
    qape_tag_info tags{};
    if (qape_get_tag_info(decoder, &tags) != QAPE_OK)
        return;
    std::vector<char> text;
    for (std::int32_t i = 0; i < tags.items; ++i) {
        qape_tag_item item{};
        if (qape_tag_item_at(decoder, i, &item) != QAPE_OK)
            continue;
        out += apedec::Format("tag %s: ", item.name);
        std::size_t length = 0;
        // The call without a buffer only asks for the length of the text. Items of another kind,
        // or whose text cannot be had, show their size instead, such as "<1234 bytes>".
        if (item.kind != QAPE_TAG_TEXT ||
            qape_tag_item_utf8(decoder, i, nullptr, 0, &length) != QAPE_OK) {
            out += apedec::Format("<%d bytes>", static_cast<int>(item.value_size));
        } else {
            // The buffer is one byte larger than the length reported, and PrintText() is given the
            // length itself, so the spare byte is not printed. The vector is reused from item to
            // item.
            text.resize(length + 1);
            qape_tag_item_utf8(decoder, i, text.data(), text.size(), &length);
            PrintText(out, text.data(), length);
        }
        out += '\n';
    }
}

std::string Information(qape_decoder* decoder) {
    std::string out;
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
    // The flags are the one value written in hexadecimal, picked out by name: 34 prints as 0x22.
    // Renaming that entry in the table would silently turn it into a decimal.
    for (const InfoLine& line : lines) {
        const auto value = static_cast<long long>(line.value);
        if (std::strcmp(line.name, "formatFlags") == 0)
            out +=
                apedec::Format("%s: 0x%llx\n", line.name, static_cast<unsigned long long>(value));
        else
            out += apedec::Format("%s: %lld\n", line.name, value);
    }
    // The tag items and the track lines follow the fixed lines, so the position of those does not
    // depend on the tag.
    PrintTagItems(out, decoder);
    out += apedec::TrackLines(decoder);
    return out;
}

}  // namespace

// Looks at options first, then handles each file on its own: a file that does not open changes the
// exit status but does not keep the later ones from being described.
int RunInfo(const Arguments& args) {
    std::size_t first = 1;
    // Starts at 1, as the first argument is not a file. A lone "-" is too short to count as an
    // option and is taken as an input, and "--" ends the options so that names beginning with a
    // dash can follow. There are no other options, so anything else with a dash is a usage error.
    for (; first < args.size() && args[first].size() > 1 && args[first][0] == '-'; ++first) {
        if (args[first] == "--") {
            ++first;
            break;
        }
        apedec::WriteErr("apedec info: unknown option " + args[first] +
                         "\nusage: apedec info FILE...\n");
        return ExitUsage;
    }
    if (first >= args.size()) {
        apedec::WriteErr("usage: apedec info FILE...\n");
        return ExitUsage;
    }
    // The "file:" heading and the closing summary appear only with more than one file, so the
    // output for a single file is just its information.
    const bool several = args.size() - first > 1;
    int status = ExitSuccess;
    int failed = 0;
    for (std::size_t i = first; i < args.size(); ++i) {
        // A new log for each file, shown at the end of its turn, keeps the heading, the messages
        // from opening and the information of one file together.
        apedec::Log log;
        if (several)
            log.out("file: " + args[i] + "\n");
        const std::unique_ptr<apedec::Input> input =
            apedec::Input::Open(args[i], apedec::Input::Purpose::Describe, log);
        if (input) {
            log.out(Information(input->decoder()));
        } else {
            // Never set back to success, so one failure among many files decides the exit status.
            status = ExitFileFailed;
            ++failed;
        }
        log.show();
    }
    // With five files of which two fail, this reports 2 of 5.
    if (several && failed > 0)
        apedec::WriteErr(apedec::Format("apedec info: %d of %zu files could not be opened\n",
                                        failed, args.size() - first));
    return status;
}
