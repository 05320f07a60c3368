// Files cut short, as a download that stopped leaves them: apedec says how early each ends and
// which frames are missing, a file too short for its header says so, and what is there still
// decodes. The cuts are made in a real file whose own bytes give the expected numbers: its
// seek table (far longer than its three frames need) starts at 76 and its frames at 29204.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/test_files.h"

namespace {

// The test support of the tools' tests: files, fixtures and running the tools.
using namespace testing_support;

std::int64_t Le32(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::int64_t>(b[at + 3]) << 24);
}

TEST(TruncatedFiles, EachCutIsToldAsSuch) {
    const Bytes whole = ReadFileBytes(RealFixture("v3990-l3000-stereo16.ape"));
    ASSERT_EQ(whole.size(), 85212u);
    // The layout, read from the file: descriptor and header lengths, the seek table's size,
    // and the first two frames' offsets; the file has no tag, so its end is its data's end.
    const std::int64_t tableStart = Le32(whole, 8) + Le32(whole, 12);
    ASSERT_EQ(tableStart, 76);
    ASSERT_EQ(Le32(whole, 16), 29128);
    const std::int64_t frame1 = Le32(whole, static_cast<std::size_t>(tableStart) + 4);
    const std::int64_t frame2 = Le32(whole, static_cast<std::size_t>(tableStart) + 8);
    const auto size = static_cast<std::int64_t>(whole.size());
    struct Case {
        const char* label;
        std::int64_t cut;
        int status;
        std::string words;
    };
    const auto early = [size](std::int64_t cut, const std::string& frames) {
        return "the file ends " + std::to_string(size - cut) + " bytes early: " + frames;
    };
    const Case cases[] = {
        {"10 bytes", 10, 1, "the file ends after 10 bytes, too short to hold an APE header"},
        {"200 bytes, in the seek table", 200, 1, early(200, "frames 0 to 2 are missing")},
        {"the seek table's middle", 14000, 1, early(14000, "frames 0 to 2 are missing")},
        {"frame 1's middle", frame1 + 5000, 3, early(frame1 + 5000, "frames 1 to 2 are missing")},
        {"the last frame", frame2 + 100, 3, early(frame2 + 100, "frame 2 is missing")},
    };
    TempDir dir;
    const std::string full = dir.file("whole.wav");
    ASSERT_EQ(
        RunTool("apedec", {"decode", RealFixture("v3990-l3000-stereo16.ape"), "-o", full}).status,
        0);
    const Bytes wav = ReadFileBytes(full);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string cut = dir.file("cut.ape");
        WriteFileBytes(cut, Bytes(whole.begin(), whole.begin() + c.cut));
        const auto v = RunTool("apedec", {"verify", cut});
        EXPECT_EQ(v.status, c.status);
        const std::string line =
            cut + ": " + (c.status == 1 ? "error 1002: " : "") + c.words + "\n";
        EXPECT_EQ(v.err.find(line), 0u) << v.err;
        const std::string out = dir.file("cut.wav");
        const auto d = RunTool("apedec", {"decode", cut, "-o", out, "-f"});
        EXPECT_EQ(d.status, c.status);
        EXPECT_EQ(d.err.find(line), 0u) << d.err;
        if (c.status == 3) {
            // What is there decodes as before: the frames before the cut are the whole
            // file's, byte for byte; the file is as long as the whole one.
            const Bytes got = ReadFileBytes(out);
            ASSERT_EQ(got.size(), wav.size());
            const std::size_t intact = 44 + (c.cut > frame2 ? 2u : 1u) * 73728u * 4u;
            EXPECT_TRUE(std::equal(wav.begin(), wav.begin() + static_cast<std::ptrdiff_t>(intact),
                                   got.begin()));
            EXPECT_NE(d.err.find(": decoded with damage to "), std::string::npos) << d.err;
        }
        // info describes what it can and says the same.
        const auto i = RunTool("apedec", {"info", cut});
        EXPECT_EQ(i.err.find(line), 0u) << i.err;
        EXPECT_EQ(i.status, c.status == 1 ? 1 : 0);
    }
}

}  // namespace
