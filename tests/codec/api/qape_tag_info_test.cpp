// The public interface's tag summary: where the items came from and how many bytes the tag
// takes at the end of the file, for the real files (FACTS.md) and a writer file whose tag
// the test builds itself.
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

}  // namespace
