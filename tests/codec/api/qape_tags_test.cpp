// The public interface's tags: the summary (where the items came from and how many bytes the
// tag takes at the end of the file) for the real files (FACTS.md) and a tag the test builds
// itself, and texts in UTF-8 for characters of every length.
#include <gtest/gtest.h>

#include <string>

#include "quillfen/ape.h"
#include "support/test_files.h"
#include "writer/lib/tag_writer.h"

namespace {

struct Handle {
    qape_decoder* decoder = nullptr;
    ~Handle() { qape_close(decoder); }
};

TEST(PublicInterfaceTags, TagInfoGivesTheKindAndTheBytesOfTheTag) {
    struct Case {
        const char* file;
        qape_tag_type type;
        std::int64_t bytes;
    };
    const Case cases[] = {
        {"v3990-l3000-stereo16.ape", QAPE_TAG_NONE, 0},
        // Only the ID3v1 tag at the very end counts: the APE tag before it is not read.
        {"v3990-l3000-stereo16-apetag-id3v1.ape", QAPE_TAG_ID3V1, 128},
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

TEST(PublicInterfaceTags, TextsAreUtf8ForEveryCharacter) {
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
