// The public interface's tag, picture, WAV-header and frame-seek calls: the real files give
// the items their makers wrote, writer files with tags of every kind give each item's text,
// bytes and kind by the tag's rules, pictures split or refuse, the WAV bytes around the PCM
// rebuild the original WAV file exactly, and a frame seek lands on the frame's first block;
// the tag's bytes at the end of the file, and texts in UTF-8 beyond the 16-bit range.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quillfen/ape.h"
#include "support/test_files.h"
#include "writer/lib/ape_file_writer.h"
#include "writer/lib/link_file_writer.h"
#include "writer/lib/signal_generator.h"
#include "writer/lib/tag_writer.h"
#include "writer/lib/wav_file.h"

namespace {

using testing_support::Bytes;
using testing_support::RealFixture;

struct Handle {
    qape_decoder* decoder = nullptr;
    ~Handle() { qape_close(decoder); }
};

// The whole text of item `name` (value -1: all values), or "<none>" when the call refuses.
std::string Text(qape_decoder* decoder, const char* name, std::int32_t value = -1) {
    char buffer[4096];
    std::size_t length = 0;
    if (qape_tag_text(decoder, name, value, buffer, sizeof buffer, &length) != QAPE_OK)
        return "<none>";
    EXPECT_EQ(length, std::strlen(buffer));
    return buffer;
}

// A small writer file (two frames of 16-bit stereo) with `tag` appended after the audio.
Bytes FileWithTag(const Bytes& tag) {
    const Bytes pcm = fixture::GeneratePcm(fixture::Signal::Music, 2, 16, 6000, 3);
    fixture::WriterOptions options;
    options.blocksPerFrame = 4096;
    Bytes file =
        fixture::WriteApe(fixture::ParseWav(fixture::BuildWav(2, 16, 44100, pcm)), options);
    file.insert(file.end(), tag.begin(), tag.end());
    return file;
}

// Sets the version field of an APE tag's header and footer (the tag ends `file`).
void SetTagVersion(Bytes* tag, std::uint32_t version) {
    for (std::size_t at = 0; at + 12 <= tag->size(); ++at) {
        if (std::memcmp(tag->data() + at, "APETAGEX", 8) == 0) {
            for (int i = 0; i < 4; ++i)
                (*tag)[at + 8 + i] = static_cast<std::uint8_t>(version >> (8 * i));
        }
    }
}

// Opens the real file `name` into `h` and gives its tag summary.
qape_tag_info OpenRealTags(Handle* h, const char* name) {
    qape_tag_info info{};
    EXPECT_EQ(qape_open_file(RealFixture(name).c_str(), &h->decoder, nullptr, 0), QAPE_OK);
    EXPECT_EQ(qape_get_tag_info(h->decoder, &info), QAPE_OK);
    return info;
}

TEST(PublicTags, TheRealFilesGiveTheirItems) {
    Handle h;
    const qape_tag_info info = OpenRealTags(&h, "v3990-l5000-stereo16.ape");
    EXPECT_EQ(info.type, QAPE_TAG_APE);
    EXPECT_EQ(info.version, 2000);
    ASSERT_GT(info.items, 3);
    EXPECT_EQ(Text(h.decoder, "Title"), "Sinner's Prayer");
    EXPECT_EQ(Text(h.decoder, "ARTIST"), "Beth Hart & Joe Bonamassa");
    // Every item is handed out with a name that finds it again.
    for (std::int32_t i = 0; i < info.items; ++i) {
        qape_tag_item item{};
        ASSERT_EQ(qape_tag_item_at(h.decoder, i, &item), QAPE_OK);
        EXPECT_EQ(qape_tag_find(h.decoder, item.name), i) << item.name;
    }
    qape_tag_item outside{};
    EXPECT_EQ(qape_tag_item_at(h.decoder, info.items, &outside), QAPE_ERROR_ARGUMENT);
    EXPECT_EQ(qape_tag_item_at(h.decoder, -1, &outside), QAPE_ERROR_ARGUMENT);

    qape_picture cover{};
    ASSERT_EQ(qape_tag_picture(h.decoder, QAPE_COVER_FRONT, &cover), QAPE_OK);
    EXPECT_STREQ(cover.file_name, "Cover Art (Front).jpg");
    ASSERT_EQ(cover.size, 98008u);
    const auto* jpeg = static_cast<const std::uint8_t*>(cover.data);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);  // a JPEG's start-of-image marker
    // The cover is binary: never text.
    EXPECT_EQ(Text(h.decoder, QAPE_COVER_FRONT), "<none>");
    const std::int32_t index = qape_tag_find(h.decoder, QAPE_COVER_FRONT);
    qape_tag_item item{};
    ASSERT_EQ(qape_tag_item_at(h.decoder, index, &item), QAPE_OK);
    EXPECT_EQ(item.kind, QAPE_TAG_BINARY);
    EXPECT_EQ(item.value_size, 98008u + sizeof "Cover Art (Front).jpg");
}

TEST(PublicTags, TheApeTagBeforeAnId3v1TagIsReadAndTheId3v1TagStandsInForNone) {
    // The real file: its APE tag's 2048 letters (capped at 1024), not the ID3v1 tag's 30.
    Handle h;
    qape_tag_info info = OpenRealTags(&h, "v3990-l3000-stereo16-apetag-id3v1.ape");
    EXPECT_EQ(info.type, QAPE_TAG_APE);
    EXPECT_EQ(info.version, 2000);
    EXPECT_EQ(info.items, 3);
    const std::string capped(1024, 'x');
    EXPECT_EQ(Text(h.decoder, "Title"), capped);
    EXPECT_EQ(Text(h.decoder, "Artist"), capped);
    EXPECT_EQ(Text(h.decoder, "Album"), capped);
    EXPECT_EQ(Text(h.decoder, "Genre"), "<none>");

    // A writer file with an ID3v1 tag alone: its fields, without their padding, and no genre
    // for its byte 255.
    Handle id3;
    const Bytes id3File = FileWithTag(fixture::BuildId3v1("Short title"));
    ASSERT_EQ(qape_open_memory(id3File.data(), id3File.size(), &id3.decoder, nullptr, 0), QAPE_OK);
    ASSERT_EQ(qape_get_tag_info(id3.decoder, &info), QAPE_OK);
    EXPECT_EQ(info.type, QAPE_TAG_ID3V1);
    EXPECT_EQ(info.version, 0);
    EXPECT_EQ(info.bytes, 128);
    EXPECT_EQ(Text(id3.decoder, "Title"), "Short title");
    EXPECT_EQ(Text(id3.decoder, "Year"), "<none>");  // all zero: no item
    EXPECT_EQ(Text(id3.decoder, "Genre"), "<none>");

    Handle none;
    info = OpenRealTags(&none, "v3990-l3000-stereo16.ape");
    EXPECT_EQ(info.type, QAPE_TAG_NONE);
    EXPECT_EQ(info.items, 0);
    EXPECT_EQ(qape_tag_find(none.decoder, "Title"), -1);
    EXPECT_EQ(Text(none.decoder, "Title"), "<none>");
    qape_picture picture{};
    EXPECT_EQ(qape_tag_picture(none.decoder, QAPE_COVER_FRONT, &picture), QAPE_ERROR_NOT_FOUND);
}

TEST(PublicTags, ItemsOfEveryKindByTheTagsRules) {
    const std::string cover = std::string("front.png", 10) + "\x89PNG";
    const Bytes tag = fixture::BuildApeTagItems({
        {"Artist", std::string("Ann\0\0Bob\0Cy", 11), 0},
        {"Title", "Caf\xC3\xA9 \xE2\x82\xAC", 0},
        {"Comment", "bad \xFF byte", 1},  // read-only, and not UTF-8
        {"Cover Art (Front)", cover, 2},
        {"Cover Art (Other)", "no zero at all", 2},
        {"Link", "http://example.org/", 4},
        {"Odd", "reserved type", 6},
        {"Empty", std::string("\0\0", 2), 0},
    });
    const Bytes file = FileWithTag(tag);
    Handle h;
    ASSERT_EQ(qape_open_memory(file.data(), file.size(), &h.decoder, nullptr, 0), QAPE_OK);

    const struct {
        const char* name;
        qape_tag_kind kind;
        int readOnly;
        std::size_t bytes;
    } items[] = {
        {"Artist", QAPE_TAG_TEXT, 0, 11},
        {"Title", QAPE_TAG_TEXT, 0, 9},
        {"Comment", QAPE_TAG_TEXT, 1, 10},
        {"Cover Art (Front)", QAPE_TAG_BINARY, 0, cover.size()},
        {"Cover Art (Other)", QAPE_TAG_BINARY, 0, 14},
        {"Link", QAPE_TAG_LOCATOR, 0, 19},
        {"Odd", QAPE_TAG_BINARY, 0, 13},
    };
    for (const auto& expected : items) {
        SCOPED_TRACE(expected.name);
        const std::int32_t index = qape_tag_find(h.decoder, expected.name);
        ASSERT_GE(index, 0);
        qape_tag_item item{};
        ASSERT_EQ(qape_tag_item_at(h.decoder, index, &item), QAPE_OK);
        EXPECT_STREQ(item.name, expected.name);
        EXPECT_EQ(item.kind, expected.kind);
        EXPECT_EQ(item.read_only, expected.readOnly);
        EXPECT_EQ(item.value_size, expected.bytes);
    }

    // Lists: empty values are skipped, each value is reachable, and all join with "; ".
    EXPECT_EQ(qape_tag_value_count(h.decoder, "artist"), 3);
    EXPECT_EQ(Text(h.decoder, "Artist"), "Ann; Bob; Cy");
    EXPECT_EQ(Text(h.decoder, "Artist", 0), "Ann");
    EXPECT_EQ(Text(h.decoder, "Artist", 2), "Cy");
    EXPECT_EQ(Text(h.decoder, "Artist", 3), "<none>");
    EXPECT_EQ(Text(h.decoder, "Title"), "Caf\xC3\xA9 \xE2\x82\xAC");
    // A value that is not UTF-8 is read in the ANSI code page (Windows-1252 off Windows).
    EXPECT_EQ(Text(h.decoder, "Comment"), "bad \xC3\xBF byte");
    // Binary items and locators are never text; nor is a value of zero bytes only.
    for (const char* name : {"Cover Art (Front)", "Link", "Odd", "Empty", "Missing"}) {
        EXPECT_EQ(Text(h.decoder, name), "<none>") << name;
        EXPECT_EQ(qape_tag_value_count(h.decoder, name), 0) << name;
    }

    qape_picture picture{};
    ASSERT_EQ(qape_tag_picture(h.decoder, QAPE_COVER_FRONT, &picture), QAPE_OK);
    EXPECT_STREQ(picture.file_name, "front.png");
    ASSERT_EQ(picture.size, 4u);
    EXPECT_EQ(std::memcmp(picture.data, "\x89PNG", 4), 0);
    EXPECT_EQ(qape_tag_picture(h.decoder, QAPE_COVER_OTHER, &picture), QAPE_ERROR_FAILED);
    EXPECT_EQ(picture.data, nullptr);
    EXPECT_EQ(qape_tag_picture(h.decoder, "Title", &picture), QAPE_ERROR_NOT_FOUND);
    EXPECT_EQ(qape_tag_picture(h.decoder, "Link", &picture), QAPE_ERROR_NOT_FOUND);
}

TEST(PublicTags, TextIsCutAtACharactersEndAndSaysItsLength) {
    const Bytes file =
        FileWithTag(fixture::BuildApeTagItems({{"Title", "\xC3\xA9\xE2\x82\xAC", 0}}));
    Handle h;
    ASSERT_EQ(qape_open_memory(file.data(), file.size(), &h.decoder, nullptr, 0), QAPE_OK);
    const struct {
        std::size_t size;
        std::string text;
    } cases[] = {{0, ""},         {1, ""},         {2, ""},
                 {3, "\xC3\xA9"}, {5, "\xC3\xA9"}, {6, "\xC3\xA9\xE2\x82\xAC"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        char buffer[8];
        std::memset(buffer, '#', sizeof buffer);
        std::size_t length = 0;
        ASSERT_EQ(
            qape_tag_text(h.decoder, "Title", -1, c.size > 0 ? buffer : nullptr, c.size, &length),
            QAPE_OK);
        EXPECT_EQ(length, 5u);
        if (c.size > 0) {
            EXPECT_EQ(std::string(buffer), c.text);
        }
    }
}

// Any footer version up to 2000 is taken, negative ones too (a fuzzed file had one): the items
// are read, so the type says that they come from an APE tag, with its version as given. Their
// texts are in the ANSI code page, without the spaces that pad them.
TEST(PublicTags, OldTagsAreInTheAnsiCodePageAndAnyVersionIsAnApeTag) {
    for (const std::uint32_t version : {1000u, 999u, 0u, 0xFFFFFFFFu, 0xBD0007D0u}) {
        SCOPED_TRACE(static_cast<std::int32_t>(version));
        Bytes tag = fixture::BuildApeTagItems({{"Title", "Caf\xE9 \x80   ", 0}});
        SetTagVersion(&tag, version);
        const Bytes file = FileWithTag(tag);
        Handle h;
        ASSERT_EQ(qape_open_memory(file.data(), file.size(), &h.decoder, nullptr, 0), QAPE_OK);
        qape_tag_info info{};
        ASSERT_EQ(qape_get_tag_info(h.decoder, &info), QAPE_OK);
        EXPECT_EQ(info.type, QAPE_TAG_APE);
        EXPECT_EQ(info.version, static_cast<std::int32_t>(version));
        EXPECT_EQ(info.items, 1);
        EXPECT_EQ(info.bytes, static_cast<std::int64_t>(tag.size()));
        // Windows-1252: E9 is e with an acute accent, 80 the euro sign.
        EXPECT_EQ(Text(h.decoder, "Title"), "Caf\xC3\xA9 \xE2\x82\xAC");
        char whole[16] = {};
        std::size_t length = 0;
        ASSERT_EQ(qape_tag_item_utf8(h.decoder, 0, whole, sizeof whole, &length), QAPE_OK);
        EXPECT_EQ(std::string(whole, length), "Caf\xC3\xA9 \xE2\x82\xAC");
    }
}

// Header, PCM and trailer together are the WAV file the APE file was made from.
TEST(PublicWav, HeaderPcmAndTrailerRebuildTheWavFile) {
    const Bytes pcm = fixture::GeneratePcm(fixture::Signal::Music, 2, 16, 5000, 5);
    Bytes wav = fixture::BuildWav(2, 16, 44100, pcm);
    const std::string trailer = "LIST\x04\0\0\0abcd";
    wav.insert(wav.end(), trailer.begin(), trailer.end());
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored);
        fixture::WriterOptions options;
        options.storeHeader = stored;
        options.trailingBytes = stored ? -1 : 0;
        const Bytes file = fixture::WriteApe(fixture::ParseWav(wav), options);
        Handle h;
        ASSERT_EQ(qape_open_memory(file.data(), file.size(), &h.decoder, nullptr, 0), QAPE_OK);
        const void* header = nullptr;
        std::size_t headerBytes = 0;
        ASSERT_EQ(qape_get_wav_header(h.decoder, &header, &headerBytes), QAPE_OK);
        const void* tail = nullptr;
        std::size_t tailBytes = 99;
        ASSERT_EQ(qape_get_wav_trailer(h.decoder, &tail, &tailBytes), QAPE_OK);
        ASSERT_EQ(headerBytes, 44u);
        Bytes rebuilt(static_cast<const std::uint8_t*>(header),
                      static_cast<const std::uint8_t*>(header) + headerBytes);
        rebuilt.resize(headerBytes + pcm.size());
        std::int32_t got = 0;
        ASSERT_EQ(qape_decode(h.decoder, rebuilt.data() + headerBytes, 5000, &got), QAPE_OK);
        ASSERT_EQ(got, 5000);
        if (stored) {
            ASSERT_EQ(tailBytes, trailer.size());
            rebuilt.insert(rebuilt.end(), static_cast<const std::uint8_t*>(tail),
                           static_cast<const std::uint8_t*>(tail) + tailBytes);
            EXPECT_EQ(rebuilt, wav);
        } else {
            // Without a stored header the canonical one is made for the PCM, and there is
            // no trailer to give.
            EXPECT_EQ(tailBytes, 0u);
            EXPECT_EQ(tail, nullptr);
            EXPECT_EQ(rebuilt, fixture::BuildWav(2, 16, 44100, pcm));
        }
    }
}

TEST(PublicWav, TheRealFileGivesItsStoredBytes) {
    Handle h;
    ASSERT_EQ(
        qape_open_file(RealFixture("v3990-l5000-stereo16.ape").c_str(), &h.decoder, nullptr, 0),
        QAPE_OK);
    const void* data = nullptr;
    std::size_t header = 0;
    std::size_t trailer = 0;
    ASSERT_EQ(qape_get_wav_header(h.decoder, &data, &header), QAPE_OK);
    EXPECT_EQ(std::memcmp(data, "RIFF", 4), 0);
    ASSERT_EQ(qape_get_wav_trailer(h.decoder, &data, &trailer), QAPE_OK);
    // The WAV file of FACTS: header, 374,496 bytes of PCM and the trailing bytes.
    EXPECT_EQ(header + 374496 + trailer, 376004u);
    EXPECT_EQ(trailer, 1464u);
    EXPECT_EQ(qape_get_wav_header(nullptr, &data, &header), QAPE_ERROR_ARGUMENT);
    EXPECT_EQ(qape_get_wav_trailer(h.decoder, nullptr, &trailer), QAPE_ERROR_ARGUMENT);
}

TEST(PublicFrames, ASeekToAFrameLandsOnItsFirstBlock) {
    const Bytes pcm = fixture::GeneratePcm(fixture::Signal::Music, 2, 16, 5 * 4096 + 300, 7);
    fixture::WriterOptions options;
    options.blocksPerFrame = 4096;
    const Bytes file =
        fixture::WriteApe(fixture::ParseWav(fixture::BuildWav(2, 16, 44100, pcm)), options);
    Handle h;
    ASSERT_EQ(qape_open_memory(file.data(), file.size(), &h.decoder, nullptr, 0), QAPE_OK);
    std::vector<std::uint8_t> buffer(4096 * 4);
    // Backwards, so that every seek moves away from where decoding stands.
    for (std::int32_t index = 5; index >= 0; --index) {
        SCOPED_TRACE(index);
        ASSERT_EQ(qape_seek_frame(h.decoder, index), QAPE_OK);
        EXPECT_EQ(qape_position(h.decoder), index * 4096);
        qape_frame frame{};
        ASSERT_EQ(qape_decode_frame(h.decoder, buffer.data(), buffer.size(), &frame), QAPE_OK);
        EXPECT_EQ(frame.index, index);
        EXPECT_EQ(frame.blocks, index == 5 ? 300 : 4096);
        EXPECT_EQ(std::memcmp(buffer.data(), pcm.data() + index * 4096 * 4, frame.blocks * 4u), 0);
    }
    for (const std::int32_t outside : {-1, 6, 1 << 30})
        EXPECT_EQ(qape_seek_frame(h.decoder, outside), QAPE_ERROR_ARGUMENT) << outside;
    EXPECT_EQ(qape_seek_frame(nullptr, 0), QAPE_ERROR_ARGUMENT);
}

TEST(PublicFrames, ALinksFramesAreThoseInItsRange) {
    testing_support::TempDir dir;
    testing_support::WriteFileBytes(
        dir.file("image.ape"),
        testing_support::ReadFileBytes(RealFixture("v3990-l3000-stereo16.ape")));
    // Blocks 80,000 to 150,000: the second frame from its middle, and the third.
    testing_support::WriteFileBytes(dir.file("part.apl"),
                                    fixture::BuildLinkFile("image.ape", 80000, 150000));
    Handle h;
    ASSERT_EQ(qape_open_file(dir.file("part.apl").c_str(), &h.decoder, nullptr, 0), QAPE_OK);
    EXPECT_EQ(qape_seek_frame(h.decoder, 0), QAPE_ERROR_ARGUMENT);  // ends before the range
    ASSERT_EQ(qape_seek_frame(h.decoder, 2), QAPE_OK);
    EXPECT_EQ(qape_position(h.decoder), 2 * 73728 - 80000);
    ASSERT_EQ(qape_seek_frame(h.decoder, 1), QAPE_OK);
    EXPECT_EQ(qape_position(h.decoder), 0);
}

TEST(PublicTags, TagInfoGivesTheKindAndTheBytesOfTheTag) {
    struct Case {
        const char* file;
        qape_tag_type type;
        std::int64_t bytes;
    };
    const Case cases[] = {
        {"v3990-l3000-stereo16.ape", QAPE_TAG_NONE, 0},
        // The APE tag (6251 bytes with its header) before the ID3v1 tag counts with it.
        {"v3990-l3000-stereo16-apetag-id3v1.ape", QAPE_TAG_APE, 6251 + 128},
        {"v3990-l5000-stereo16.ape", QAPE_TAG_APE, 99648},
        {"v3990-l2000-mono24-48k.ape", QAPE_TAG_APE, 52091},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Handle h;
        const std::string path = testing_support::RealFixture(c.file);
        ASSERT_EQ(qape_open_file(path.c_str(), &h.decoder, nullptr, 0), QAPE_OK);
        qape_tag_info info{};
        ASSERT_EQ(qape_get_tag_info(h.decoder, &info), QAPE_OK);
        EXPECT_EQ(info.type, c.type);
        EXPECT_EQ(info.bytes, c.bytes);
        EXPECT_EQ(info.type == QAPE_TAG_APE, info.version == 2000);
    }

    // A tag of our own after a file without one: its header, items and footer.
    testing_support::Bytes file =
        testing_support::ReadFileBytes(testing_support::RealFixture("v3990-l3000-stereo16.ape"));
    const testing_support::Bytes tag = fixture::BuildApeTag({{"Title", "T"}, {"Artist", "A"}});
    file.insert(file.end(), tag.begin(), tag.end());
    Handle h;
    ASSERT_EQ(qape_open_memory(file.data(), file.size(), &h.decoder, nullptr, 0), QAPE_OK);
    qape_tag_info info{};
    ASSERT_EQ(qape_get_tag_info(h.decoder, &info), QAPE_OK);
    EXPECT_EQ(info.type, QAPE_TAG_APE);
    EXPECT_EQ(info.items, 2);
    EXPECT_EQ(info.bytes, static_cast<std::int64_t>(tag.size()));
    EXPECT_EQ(qape_get_tag_info(h.decoder, nullptr), QAPE_ERROR_ARGUMENT);
}

TEST(PublicTags, TextsAreUtf8ForEveryCharacter) {
    // Accents, CJK, and a character beyond the 16-bit range, in a list of two values.
    const std::string title = "Caf\xC3\xA9 \xE6\x9E\x97 \xF0\x9F\x8E\xB5";
    testing_support::Bytes file =
        testing_support::ReadFileBytes(testing_support::RealFixture("v3990-l3000-stereo16.ape"));
    const testing_support::Bytes tag =
        fixture::BuildApeTag({{"Title", title + std::string(1, '\0') + "\xF0\x9F\x8E\xB6"}});
    file.insert(file.end(), tag.begin(), tag.end());
    Handle h;
    ASSERT_EQ(qape_open_memory(file.data(), file.size(), &h.decoder, nullptr, 0), QAPE_OK);
    char text[64] = {};
    std::size_t length = 0;
    ASSERT_EQ(qape_tag_text(h.decoder, "title", 0, text, sizeof text, &length), QAPE_OK);
    EXPECT_EQ(std::string(text), title);
    EXPECT_EQ(length, title.size());
    ASSERT_EQ(qape_tag_text(h.decoder, "Title", -1, text, sizeof text, nullptr), QAPE_OK);
    EXPECT_EQ(std::string(text), title + "; \xF0\x9F\x8E\xB6");
    // Cut where it does not fit, never inside a character.
    ASSERT_EQ(qape_tag_text(h.decoder, "Title", 0, text, 12, nullptr), QAPE_OK);
    EXPECT_EQ(std::string(text), "Caf\xC3\xA9 \xE6\x9E\x97 ");
}

}  // namespace
