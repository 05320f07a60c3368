// The public calls for programs that show everything about a file: the headers' facts of the
// real files as their makers recorded them, a file that no decoder takes opened to describe
// it (and refused for decoding), tag values in UTF-8 by the tag's version, the kernels' limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "quillfen/ape.h"
#include "support/test_files.h"
#include "tests/codec/api/decoder_handle.h"

namespace {

using testing_support::Bytes;
using testing_support::RealFixture;
using testing_support::TempDir;

TEST(FileInfo, RealFilesGiveTheFactsOfTheirHeaders) {
    // FACTS.md: the same 3.55 s of 44.1 kHz stereo, one file behind an ID3v2 tag of 3943
    // bytes, one with an APE tag (6251 bytes with its header) and an ID3v1 tag (128) at its end.
    const struct {
        const char* name;
        std::int64_t fileBytes;
        std::int32_t signatureOffset;
        std::int32_t tagBytes;
    } cases[] = {
        {"v3990-l3000-stereo16.ape", 85212, 0, 0},
        {"v3990-l3000-stereo16-id3v2.ape", 89155, 3943, 0},
        {"v3990-l3000-stereo16-apetag-id3v1.ape", 91591, 0, 32 + 6219 + 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Handle h;
        ASSERT_EQ(qape_open_file(RealFixture(c.name).c_str(), &h.decoder, nullptr, 0), QAPE_OK);
        qape_file_info info{};
        ASSERT_EQ(qape_get_file_info(h.decoder, &info), QAPE_OK);
        EXPECT_EQ(info.decodable, 1);
        EXPECT_EQ(info.version, 3990);
        EXPECT_EQ(info.compression_level, 3000);
        EXPECT_EQ(info.total_frames, 3);
        EXPECT_EQ(info.blocks_per_frame, 73728);
        // Two whole frames and the last one make up the file's blocks.
        EXPECT_EQ(info.final_frame_blocks, 156556 - 2 * 73728);
        EXPECT_EQ(info.total_blocks, 156556);
        EXPECT_EQ(info.length_ms, 156556 * 1000 / 44100);
        EXPECT_EQ(info.wav_data_bytes, 156556 * 4);
        EXPECT_EQ(info.wav_header_bytes, 44);
        EXPECT_EQ(info.decompressed_bitrate, 44100 * 32 / 1000);
        EXPECT_EQ(info.ape_total_bytes, c.fileBytes);
        EXPECT_EQ(info.signature_offset, c.signatureOffset);
        EXPECT_EQ(info.tag_bytes, c.tagBytes);
    }
    EXPECT_EQ(qape_get_file_info(nullptr, nullptr), QAPE_ERROR_ARGUMENT);
}

TEST(FileInfo, AFileThatNoDecoderTakesOpensToBeDescribedOnly) {
    TempDir dir;
    // Version 3925 sits between the legacy and the current decoder: neither takes it.
    Bytes file = testing_support::ReadFileBytes(RealFixture("v3900-l4000-header-only.ape"));
    file[4] = 3925 & 0xFF;
    file[5] = 3925 >> 8;
    const std::string path = dir.file("v3925.ape");
    testing_support::WriteFileBytes(path, file);

    Handle refused;
    EXPECT_EQ(qape_open_file(path.c_str(), &refused.decoder, nullptr, 0), QAPE_ERROR_UNSUPPORTED);
    Handle h;
    char message[256] = "";
    ASSERT_EQ(qape_open_file_info(path.c_str(), &h.decoder, message, sizeof message), QAPE_OK);
    EXPECT_NE(std::string(message).find("(version 3925)"), std::string::npos) << message;
    qape_file_info info{};
    ASSERT_EQ(qape_get_file_info(h.decoder, &info), QAPE_OK);
    EXPECT_EQ(info.decodable, 0);
    EXPECT_EQ(std::make_pair(info.version, info.final_frame_blocks), std::make_pair(3925, 25710));
    qape_facts facts{};
    ASSERT_EQ(qape_get_facts(h.decoder, &facts), QAPE_OK);
    EXPECT_EQ(facts.total_blocks, 9 * 73728 + 25710);
    std::vector<unsigned char> buffer(73728 * 4);
    std::int32_t got = -1;
    EXPECT_EQ(qape_decode(h.decoder, buffer.data(), 10, &got), QAPE_ERROR_UNSUPPORTED);
    EXPECT_EQ(got, 0);
    qape_frame frame{};
    EXPECT_EQ(qape_decode_frame(h.decoder, buffer.data(), buffer.size(), &frame),
              QAPE_ERROR_UNSUPPORTED);
    EXPECT_EQ(qape_seek(h.decoder, 1), QAPE_ERROR_UNSUPPORTED);

    // A file that decodes opens the same way, decodable; one whose headers do not read fails.
    Handle good;
    ASSERT_EQ(qape_open_file_info(RealFixture("v3990-l3000-stereo16.ape").c_str(), &good.decoder,
                                  nullptr, 0),
              QAPE_OK);
    ASSERT_EQ(qape_get_file_info(good.decoder, &info), QAPE_OK);
    EXPECT_EQ(info.decodable, 1);
    EXPECT_EQ(qape_decode(good.decoder, buffer.data(), 10, &got), QAPE_OK);
    EXPECT_EQ(got, 10);
    Handle damaged;
    EXPECT_EQ(qape_open_file_info(RealFixture("damaged-header-b.ape").c_str(), &damaged.decoder,
                                  nullptr, 0),
              QAPE_ERROR_HEADER);
    EXPECT_EQ(damaged.decoder, nullptr);
}

void PutI32(Bytes* out, std::int32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}

// The real file with an APE tag of `version` (footer only) holding `items` of name, value
// and flags.
std::string TaggedFile(const TempDir& dir, std::int32_t version,
                       const std::vector<std::pair<std::string, std::string>>& items) {
    Bytes file = testing_support::ReadFileBytes(RealFixture("v3990-l3000-stereo16.ape"));
    Bytes body;
    for (const auto& item : items) {
        PutI32(&body, static_cast<std::int32_t>(item.second.size()));
        PutI32(&body, item.first == "Picture" ? 2 : 0);  // binary, or text
        body.insert(body.end(), item.first.begin(), item.first.end());
        body.push_back(0);
        body.insert(body.end(), item.second.begin(), item.second.end());
    }
    Bytes footer = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
    PutI32(&footer, version);
    PutI32(&footer, static_cast<std::int32_t>(body.size() + 32));
    PutI32(&footer, static_cast<std::int32_t>(items.size()));
    PutI32(&footer, 0);
    footer.resize(32, 0);
    file.insert(file.end(), body.begin(), body.end());
    file.insert(file.end(), footer.begin(), footer.end());
    const std::string path = dir.file("tagged" + std::to_string(version) + ".ape");
    testing_support::WriteFileBytes(path, file);
    return path;
}

TEST(FileInfo, TagItemsGiveTheirWholeValueInUtf8ByTheTagsVersion) {
    TempDir dir;
    // A list of three values, the middle one empty, with a byte that is U+00FC in
    // Windows-1252 (the ANSI code page off Windows): converted in tags before version 2000 and
    // where a later tag's value is not UTF-8; UTF-8 values stay as they are. Version 1000
    // values lose the spaces that pad them.
    const std::string ansi("Gr\xfcn\0\0Blau", 10);
    const std::string utf8("Gr\xc3\xbcn\0\0Blau", 11);
    const struct {
        std::int32_t version;
        std::string stored;
        std::string expected;
        std::string inFourBytes;  // what a buffer of four bytes receives
    } cases[] = {
        // U+00FC's two bytes do not fit beside "Gr" and the zero: the cut is before them.
        {1000, ansi, utf8, std::string("Gr\0", 3)},
        {1000, std::string("Gr\xfcn   \0 \0Blau  ", 16), utf8, std::string("Gr\0", 3)},
        {2000, ansi, utf8, std::string("Gr\0", 3)},
        {2000, utf8, utf8, std::string("Gr\0", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        SCOPED_TRACE(c.stored);
        Handle h;
        ASSERT_EQ(
            qape_open_file(TaggedFile(dir, c.version,
                                      {{"Artist", c.stored}, {"Picture", std::string("a\0b", 3)}})
                               .c_str(),
                           &h.decoder, nullptr, 0),
            QAPE_OK);
        std::size_t length = 0;
        ASSERT_EQ(qape_tag_item_utf8(h.decoder, 0, nullptr, 0, &length), QAPE_OK);
        EXPECT_EQ(length, c.expected.size());
        // The text and its zero, as qape_tag_text gives them.
        std::string text(length + 2, '#');
        ASSERT_EQ(qape_tag_item_utf8(h.decoder, 0, &text[0], length + 1, &length), QAPE_OK);
        EXPECT_EQ(text, c.expected + std::string("\0#", 2));
        // A short buffer takes the start that ends at a character's end, and the zero; a
        // binary item is not text; no item past the last.
        char start[6] = {'#', '#', '#', '#', '#', '#'};
        ASSERT_EQ(qape_tag_item_utf8(h.decoder, 0, start, 4, &length), QAPE_OK);
        EXPECT_EQ(length, c.expected.size());
        EXPECT_EQ(std::string(start, c.inFourBytes.size()), c.inFourBytes);
        EXPECT_EQ(start[4], '#');
        char one = '#';
        ASSERT_EQ(qape_tag_item_utf8(h.decoder, 0, &one, 1, &length), QAPE_OK);
        EXPECT_EQ(one, '\0');
        EXPECT_EQ(qape_tag_item_utf8(h.decoder, 1, nullptr, 0, &length), QAPE_ERROR_NOT_FOUND);
        EXPECT_EQ(qape_tag_item_utf8(h.decoder, 2, nullptr, 0, &length), QAPE_ERROR_ARGUMENT);
    }
}

// The WAV helpers for programs that write their own files, against bytes worked out by hand.
TEST(FileInfo, TheWaveFormatAndHeaderOfAnyPcm) {
    unsigned char format[18];
    ASSERT_EQ(qape_fill_wave_format(format, 48000, 24, 1), 0);
    const unsigned char mono24[18] = {1,    0, 1, 0, 0x80, 0xBB, 0, 0, 0x80,
                                      0x32, 2, 0, 3, 0,    24,   0, 0, 0};
    EXPECT_EQ(std::memcmp(format, mono24, 18), 0);
    unsigned char header[44];
    ASSERT_EQ(qape_fill_wave_header(header, 720000, format, 10), 0);
    const unsigned char expected[44] = {
        'R', 'I', 'F', 'F', 0xAE, 0xFC, 0x0A, 0,   'W', 'A',  'V',  'E',  'f',  'm',  't',
        ' ', 16,  0,   0,   0,    1,    0,    1,   0,   0x80, 0xBB, 0,    0,    0x80, 0x32,
        2,   0,   3,   0,   24,   0,    'd',  'a', 't', 'a',  0x80, 0xFC, 0x0A, 0};
    EXPECT_EQ(std::memcmp(header, expected, 44), 0);
    EXPECT_EQ(qape_fill_wave_format(nullptr, 44100, 16, 2), -1);
    EXPECT_EQ(qape_fill_wave_header(header, 0, nullptr, 0), -1);
}

TEST(FileInfo, TheKernelLimitTakesOnlyTheLevelsThatExist) {
    const std::string detected = qape_cpu_detected();
    EXPECT_EQ(qape_limit_cpu("avx1024"), QAPE_ERROR_ARGUMENT);
    EXPECT_EQ(qape_limit_cpu(nullptr), QAPE_ERROR_ARGUMENT);
    // Once the kernels are in use the limit no longer changes them.
    const std::string active = qape_cpu_active();
    EXPECT_EQ(qape_limit_cpu("scalar"), QAPE_ERROR_FAILED);
    EXPECT_EQ(std::string(qape_cpu_active()), active);
    const std::vector<std::string> levels = {"scalar", "sse2", "sse4.1", "avx2", "avx512bw"};
    EXPECT_NE(std::find(levels.begin(), levels.end(), detected), levels.end()) << detected;
}

}  // namespace
