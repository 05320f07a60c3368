// The cue sheet reader: every seed of its fuzz target against the tracks it must give (each
// encoding and line ending, quoting, gaps, several files) or the refusal it must name, the
// disc's and tracks' texts, positions in blocks at several rates, and hostile sheets refused
// within their size.
#include "codec/container/cue_sheet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fuzz/cue_sheet_seeds.h"

namespace {

// Runs the cue sheet reader over a table of expected results and over sheets built in the tests.
// Each table row names a seed, an audio file, a rate and a length; the bytes are parsed, the file
// is looked up in the sheet, and its tracks are turned into block ranges. The row then either
// matches those ranges or finds its text in the refusal. Seeds and rows are tied by name, so the
// two sets have to change together. The later tests go to parsing, file lookup and frame
// conversion directly.
constexpr std::int64_t kMinute = 60 * 44100;

// One expected track, counted in blocks at the row's rate, not in the sheet's frames of 1/75
// second.
struct Span {
    int number;
    const char* title;
    std::int64_t firstBlock;
    // A length, not an end: track 2 of the disc runs from frame 18000 to 33824, so it holds 15824
    // x 588 blocks at 44100.
    std::int64_t blocks;
};

// One row of the table. A seed may have several rows, one for each rate or audio file it is tried
// with.
struct Case {
    const char* seed;
    const char* fileName;  // the file whose tracks are asked for
    std::int32_t rate;
    // The audio file's length. The last track takes its end from it: in the 48000 row, 30000000 -
    // 21647360 blocks.
    std::int64_t totalBlocks;
    const char* refusal;  // a part of the reason, or null when the tracks are given
    // Left empty in a refusal row, where it is not looked at.
    std::vector<Span> spans;
};

// 4:00:00 is 18000 frames, 7:30:74 is 33824.
const std::vector<Span> kDisc441 = {{1, "Opening", 0, 18000 * 588},
                                    {2, "Second: a/b?", 18000 * 588, (33824 - 18000) * 588},
                                    {3, "Last", 33824 * 588, 10 * kMinute - 33824 * 588}};

const std::vector<Case>& Cases() {
    // Built on the first call, from a test body, so kDisc441 is already constructed when the rows
    // copy it.
    static const std::vector<Case> cases = {
        {"utf8-lf", "Album.ape", 44100, 10 * kMinute, nullptr, kDisc441},
        {"utf8-mark-crlf", "Album.ape", 44100, 10 * kMinute, nullptr, kDisc441},
        {"utf8-cr", "ALBUM.APE", 44100, 10 * kMinute, nullptr, kDisc441},
        {"utf16le-mark", "Album.ape", 44100, 10 * kMinute, nullptr, kDisc441},
        {"utf16be-mark", "Album.ape", 44100, 10 * kMinute, nullptr, kDisc441},
        {"ansi", "Album.ape", 44100, 10 * kMinute, nullptr, kDisc441},
        // Other rates: frames x rate / 75, truncated (33824 x 22050 / 75 = 9944256).
        {"utf8-lf",
         "Album.ape",
         48000,
         30000000,
         nullptr,
         {{1, "Opening", 0, 11520000},
          {2, "Second: a/b?", 11520000, 21647360 - 11520000},
          {3, "Last", 21647360, 30000000 - 21647360}}},
        {"utf8-lf",
         "Album.ape",
         22050,
         10000000,
         nullptr,
         {{1, "Opening", 0, 5292000},
          {2, "Second: a/b?", 5292000, 9944256 - 5292000},
          {3, "Last", 9944256, 10000000 - 9944256}}},
        {"unquoted",
         "Album Name.ape",
         44100,
         300000000,
         nullptr,
         {{1, "One Two", 0, 450000LL * 588}, {2, "Three", 450000LL * 588, 300000000 - 264600000}}},
        {"first-index-late",
         "Album.ape",
         44100,
         2 * kMinute,
         nullptr,
         {{1, "", 0, kMinute}, {2, "", kMinute, kMinute}}},
        {"several-files",
         "a.ape",
         44100,
         5 * kMinute,
         nullptr,
         {{1, "A1", 0, 2 * kMinute}, {2, "A2", 2 * kMinute, 3 * kMinute}}},
        {"several-files",
         "b.flac",
         44100,
         3 * kMinute,
         nullptr,
         {{3, "B1", 0, kMinute}, {4, "B2", kMinute, 2 * kMinute}}},
        {"open-quote", "Album.ape", 44100, kMinute, nullptr, {{1, "never closed", 0, kMinute}}},
        {"data-track", "Album.ape", 44100, 5 * kMinute, "track 2 is data", {}},
        {"past-the-end", "Album.ape", 44100, 5 * kMinute, "track 2 starts at 99999:00:00", {}},
        {"starts-together", "Album.ape", 44100, 5 * kMinute, "track 2 does not start after", {}},
        {"missing-index01",
         "Album.ape",
         44100,
         5 * kMinute,
         "line 6 of the cue sheet: track 2 "
         "has no INDEX 01",
         {}},
        {"track-before-file",
         "Album.ape",
         44100,
         kMinute,
         "line 1 of the cue sheet: TRACK before",
         {}},
        {"tracks-backwards", "Album.ape", 44100, kMinute, "track 2 follows track 3", {}},
        {"repeated-track", "Album.ape", 44100, kMinute, "track 1 follows track 1", {}},
        {"track-100", "Album.ape", 44100, kMinute, "from 1 to 99", {}},
        {"bad-seconds", "Album.ape", 44100, kMinute, "\"00:60:00\" is not a position", {}},
        {"bad-frames", "Album.ape", 44100, kMinute, "\"00:00:75\" is not a position", {}},
        {"index-before-gap", "Album.ape", 44100, kMinute, "INDEX 0 follows INDEX 1", {}},
        {"no-tracks", "Album.ape", 44100, kMinute, "no TRACK", {}},
        {"binary", "Album.ape", 44100, kMinute, "binary data (a control byte at offset 36)", {}},
        {"quotes-only", "Album.ape", 44100, kMinute, "no TRACK", {}},
    };
    return cases;
}

// Keyed by name, so two seeds sharing a name would collapse into one entry, the later bytes
// winning.
std::map<std::string, std::string> SeedTexts() {
    std::map<std::string, std::string> texts;
    for (const cueseeds::Seed& seed : cueseeds::Seeds()) texts[seed.name] = seed.bytes;
    return texts;
}

// Reads the seed and places the tracks of `fileName`; the reason on a refusal.
bool Place(const std::string& bytes, const Case& c, ape::CueSheet* sheet,
           std::vector<ape::CueSpan>* spans, std::string* why) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (!ape::ReadCueSheet(data, bytes.size(), sheet, why))
        return false;
    int file = ape::FindCueFile(*sheet, c.fileName);
    // A sheet with a single file is taken to describe the audio whatever name it gives. With
    // several files a miss stays a miss, since picking one would be a guess.
    if (file < 0 && sheet->files.size() == 1)
        file = 0;
    // A failed lookup returns false without writing a reason here, so a refusal row cannot pass on
    // it unless the reason already holds the expected text.
    return file >= 0 && ape::SpansOfFile(*sheet, file, c.rate, c.totalBlocks, spans, why);
}

TEST(CueSheet, EverySeedGivesItsTracksOrItsRefusal) {
    const std::map<std::string, std::string> texts = SeedTexts();
    std::map<std::string, int> covered;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(std::string(c.seed) + " for " + c.fileName);
        // Stops the whole test on an unknown seed name, before texts.at() would throw.
        ASSERT_EQ(texts.count(c.seed), 1u);
        ++covered[c.seed];
        ape::CueSheet sheet;
        std::vector<ape::CueSpan> spans;
        std::string why;
        const bool placed = Place(texts.at(c.seed), c, &sheet, &spans, &why);
        if (c.refusal != nullptr) {
            EXPECT_FALSE(placed);
            EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
            continue;
        }
        ASSERT_TRUE(placed) << why;
        // Has to stop the test on a mismatch, because the loop indexes both lists by the same i.
        ASSERT_EQ(spans.size(), c.spans.size());
        // Starting at 0 forces the first track to begin at the file's first block. For b.flac it
        // goes 0, 1 minute, 3 minutes, and the last value must equal totalBlocks.
        std::int64_t next = 0;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            EXPECT_EQ(spans[i].track->number, c.spans[i].number);
            EXPECT_EQ(spans[i].track->title, c.spans[i].title);
            EXPECT_EQ(spans[i].firstBlock, c.spans[i].firstBlock);
            EXPECT_EQ(spans[i].blocks, c.spans[i].blocks);
            // The tracks one after the other are the whole file.
            EXPECT_EQ(spans[i].firstBlock, next);
            next = spans[i].firstBlock + spans[i].blocks;
        }
        EXPECT_EQ(next, c.totalBlocks);
    }
    // Every seed has its expectation: the fuzz target's corpus is this table.
    EXPECT_EQ(covered.size(), texts.size());
}

// The disc of the encoding seeds, whatever the encoding and line ends.
TEST(CueSheet, TextsOfTheDiscAndTracksSurviveEveryEncoding) {
    const std::map<std::string, std::string> texts = SeedTexts();
    for (const char* name :
         {"utf8-lf", "utf8-mark-crlf", "utf8-cr", "utf16le-mark", "utf16be-mark", "ansi"}) {
        SCOPED_TRACE(name);
        const std::string& bytes = texts.at(name);
        ape::CueSheet sheet;
        std::string why;
        ASSERT_TRUE(ape::ReadCueSheet(reinterpret_cast<const unsigned char*>(bytes.data()),
                                      bytes.size(), &sheet, &why))
            << why;
        // The expected text is UTF-8 whatever the seed's encoding. The literal is split because a
        // hex escape would swallow the "be" that follows it.
        EXPECT_EQ(sheet.title,
                  "Caf\xC3\xA9 \xC3\x9C"
                  "ber");
        EXPECT_EQ(sheet.performer, "The Band");
        EXPECT_EQ(sheet.genre, "Hard Rock");
        EXPECT_EQ(sheet.date, "1994");
        EXPECT_EQ(sheet.comment, "ripped with care");
        EXPECT_EQ(sheet.discId, "2A0B7C03");
        EXPECT_EQ(sheet.catalog, "0724384260521");
        EXPECT_EQ(sheet.replayGain, "-7.89 dB");
        EXPECT_EQ(sheet.replayPeak, "0.988525");
        ASSERT_EQ(sheet.files.size(), 1u);
        EXPECT_EQ(sheet.files[0], "Album.wav");
        ASSERT_EQ(sheet.tracks.size(), 3u);
        const ape::CueTrack& first = sheet.tracks[0];
        EXPECT_EQ(first.performer, "Guest Singer");
        EXPECT_EQ(first.isrc, "GBAYE9400001");
        EXPECT_EQ(first.replayGain, "-6.50 dB");
        EXPECT_EQ(first.replayPeak, "0.912");
        // Frame 17890, which is 110 before track 2's INDEX 01 at 18000. The gap is recorded here,
        // yet the expected spans leave it at the end of track 1.
        EXPECT_EQ(sheet.tracks[1].index0, (3 * 60 + 58) * 75 + 40);
        // The disc's performer is not copied into a track that names none.
        EXPECT_EQ(sheet.tracks[1].performer, "");
        // Two seconds at 75 frames each. It is only recorded: track 3's expected span still starts
        // at its INDEX 01.
        EXPECT_EQ(sheet.tracks[2].pregap, 150);
        EXPECT_EQ(sheet.tracks[2].index1, 33824);
    }
}

TEST(CueSheet, AFileIsFoundByItsNameOrItsBaseName) {
    ape::CueSheet sheet;
    sheet.files = {"C:\\rips\\Disc One.wav", "sub/Disc Two.ape", "disc two.wav"};
    // Matches once the backslash directory and the extension are set aside.
    EXPECT_EQ(ape::FindCueFile(sheet, "Disc One.ape"), 0);
    // Entry 1 has the same base name and comes earlier, so taking the first base name match would
    // give 1.
    EXPECT_EQ(ape::FindCueFile(sheet, "DISC TWO.wav"), 2);  // the whole name first
    EXPECT_EQ(ape::FindCueFile(sheet, "disc two.APE"), 1);
    EXPECT_EQ(ape::FindCueFile(sheet, "Disc Three.ape"), -1);
}

TEST(CueSheet, PositionsBecomeBlocksExactly) {
    EXPECT_EQ(ape::CueFramesToBlocks(1, 44100), 588);
    EXPECT_EQ(ape::CueFramesToBlocks(74, 44100), 74 * 588);
    EXPECT_EQ(ape::CueFramesToBlocks(1, 48000), 640);
    EXPECT_EQ(ape::CueFramesToBlocks(1, 96000), 1280);
    EXPECT_EQ(ape::CueFramesToBlocks(1, 22050), 294);
    EXPECT_EQ(ape::CueFramesToBlocks(1, 8000), 106);  // 106.67, truncated
    // The product is divided, not the rate: 3 x 8000 / 75 is 320, while three times the truncated
    // 106 would be 318.
    EXPECT_EQ(ape::CueFramesToBlocks(3, 8000), 320);
}

// Hostile sheets end with a named refusal, not with memory the text cannot back.
TEST(CueSheet, HostileSheetsAreRefusedWithTheirReason) {
    // Shared by the reads below. Each expects a different reason, so text left over from an
    // earlier refusal would not satisfy the next check.
    std::string why;
    ape::CueSheet sheet;
    auto read = [&](const std::string& text) {
        return ape::ReadCueSheet(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                 &sheet, &why);
    };
    std::string huge = "FILE \"a.wav\" WAVE\n";
    // One byte over the limit, padded with spaces after a well-formed FILE line.
    huge.resize(ape::kMaxCueSheetBytes + 1, ' ');
    EXPECT_FALSE(read(huge));
    EXPECT_NE(why.find("larger than 1024 KiB"), std::string::npos) << why;

    // A million tracks: numbers stop at 99, and each must exceed the one before.
    std::string many = "FILE \"a.wav\" WAVE\n";
    for (int i = 1; i < 40000; ++i)
        many += "TRACK " + std::to_string(i) + " AUDIO\nINDEX 01 00:00:" + std::to_string(i % 75) +
                "\n";
    // Keeps the text within the size limit, so that the track number is what gets refused.
    many.resize(std::min(many.size(), ape::kMaxCueSheetBytes));
    EXPECT_FALSE(read(many));
    EXPECT_NE(why.find("line 200 of the cue sheet: a track number runs from 1 to 99"),
              std::string::npos)
        << why;
    // A refused sheet must not keep the 99 tracks that came before the bad line.
    EXPECT_TRUE(sheet.tracks.empty());

    // Nothing but line ends and spaces, as large as allowed.
    std::string empty;
    // Stops at most three bytes short of the limit, so the refusal is about missing tracks and not
    // about size.
    for (std::size_t i = 0; empty.size() + 3 < ape::kMaxCueSheetBytes; ++i) empty += " \r\n";
    EXPECT_FALSE(read(empty));
    EXPECT_NE(why.find("no TRACK"), std::string::npos) << why;

    // UTF-16 with a zero unit in it is binary too.
    const std::string units(
        "\xFF\xFE"
        "F\0I\0\0\0",
        8);
    EXPECT_FALSE(read(units));
    EXPECT_NE(why.find("binary"), std::string::npos) << why;
}

}  // namespace
