// apedec info run as a user runs it: the real files' facts line by line, tag lines (an APE tag
// before an ID3v1 tag among them), several files, and the error lines and exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "support/run_tool.h"
#include "support/test_files.h"
#include "writer/lib/ape_file_writer.h"
#include "writer/lib/signal_generator.h"
#include "writer/lib/tag_writer.h"
#include "writer/lib/wav_file.h"

namespace {

using testing_support::Bytes;
using testing_support::RealFixture;
using testing_support::RunTool;
using testing_support::TempDir;

// The full stdout of info for the untagged real file; CompleteFile patches it for its two
// relatives and the several-files test uses it as it stands. The figures depend on each other: 2
// full frames of 73728 blocks plus 9100 make 156556 blocks, times 4 bytes is 626224 of
// wavDataBytes. averageBitrate is whole-file bytes times 8 over milliseconds, 85212 * 8 / 3550 =
// 192. Tests compare the text exactly, so a new, renamed or moved line of the tool must be changed
// here too.
const char kCompleteFile[] =
    "version: 3990\n"
    "compressionLevel: 3000\n"
    "formatFlags: 0x20\n"
    "sampleRate: 44100\n"
    "bitsPerSample: 16\n"
    "channels: 2\n"
    "blockAlign: 4\n"
    "blocksPerFrame: 73728\n"
    "finalFrameBlocks: 9100\n"
    "totalFrames: 3\n"
    "totalBlocks: 156556\n"
    "lengthMs: 3550\n"
    "averageBitrate: 192\n"
    "decompressedBitrate: 1411\n"
    "wavHeaderBytes: 44\n"
    "wavTrailingBytes: 0\n"
    "wavDataBytes: 626224\n"
    "apeTotalBytes: 85212\n"
    "signatureOffset: 0\n"
    "seekTableElements: 7282\n"
    "tagBytes: 0\n";

// The value of the line "name: value" in `out`, or "(missing)".
std::string Value(const std::string& out, const std::string& name) {
    // The separator belongs to the key, so a name that is only the start of a longer one does not
    // match.
    const std::string key = name + ": ";
    // Compares at line starts only: asking for "Title" does not find "tag Title: ...". The first
    // matching line wins, so a repeated name gives its first value.
    for (std::size_t at = 0; at < out.size();) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        if (out.compare(at, key.size(), key) == 0)
            return out.substr(at + key.size(), end - at - key.size());
        // After a last line without a newline this is size + 1, which ends the loop.
        at = end + 1;
    }
    // A plain string rather than a failure, so that a test can also expect a line to be absent.
    return "(missing)";
}

// The whole block of one of the three complete files, which differ only in these four lines.
std::string CompleteFile(int size, int bitrate, int signatureOffset, int tagBytes) {
    std::string out = kCompleteFile;
    // Replaces from just after "name: " up to the newline, so the new number may have more or
    // fewer digits. The name must occur in the block, since a failed find is not checked.
    auto set = [&out](const std::string& name, int value) {
        const std::size_t at = out.find(name + ": ") + name.size() + 2;
        out.replace(at, out.find('\n', at) - at, std::to_string(value));
    };
    set("apeTotalBytes", size);
    set("averageBitrate", bitrate);
    set("signatureOffset", signatureOffset);
    set("tagBytes", tagBytes);
    return out;
}

TEST(InfoCommand, CompleteFilesGiveEveryLineInOrder) {
    // The APE tag before the ID3v1 tag: its three items of 2048 letters each.
    const std::string x2048(2048, 'x');
    // The comparison below is of the whole output, so the order Album, Artist, Title is part of
    // what is checked.
    const std::string apeLines =
        "tag Album: " + x2048 + "\ntag Artist: " + x2048 + "\ntag Title: " + x2048 + "\n";
    // Each size is the plain file's 85212 plus what was added: 85212 + 3943 = 89155 for the tag in
    // front, where signatureOffset moves but tagBytes stays 0. For the tags at the end, 6219 is
    // the items (3 * 2048 of text and 43 of sizes, flags and names) plus the 32-byte footer; with
    // a 32-byte header and the 128 bytes of ID3v1 that is 6379, and 85212 + 6379 = 91591. Bitrates
    // round down: 89155 * 8 / 3550 is 200.9 and prints as 200.
    const std::pair<const char*, std::string> cases[] = {
        {"v3990-l3000-stereo16.ape", CompleteFile(85212, 192, 0, 0)},
        {"v3990-l3000-stereo16-apetag-id3v1.ape",
         CompleteFile(91591, 206, 0, 32 + 6219 + 128) + apeLines},
        {"v3990-l3000-stereo16-id3v2.ape", CompleteFile(89155, 200, 3943, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const auto r = RunTool("apedec", {"info", RealFixture(c.first)});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.second);
        EXPECT_EQ(r.err, "");
    }
}

// A writer file tagged as taggers do it, an APE tag and then an ID3v1 tag: the APE tag's items
// are shown, and the audio is that of the file without the ID3v1 tag, to the last byte. With
// only the ID3v1 tag, its fields stand in, without padding or a genre for its byte 255.
TEST(InfoCommand, AnApeTagBeforeAnId3v1TagIsTheOneShown) {
    // 3 * 4096 + 77 = 12365 blocks: with 4096 blocks per frame, three full frames and a short last
    // one of 77, so that a wrongly placed end of the audio would show in the final frame.
    const Bytes pcm = fixture::GeneratePcm(fixture::Signal::Music, 2, 16, 3 * 4096 + 77, 4);
    const Bytes wav = fixture::BuildWav(2, 16, 44100, pcm);
    fixture::WriterOptions options;
    options.blocksPerFrame = 4096;
    const Bytes plain = fixture::WriteApe(fixture::ParseWav(wav), options);
    const Bytes ape =
        fixture::BuildApeTag({{"Title", "A title longer than the thirty letters of the other tag"},
                              {"Artist", "Someone"}});
    const Bytes id3 = fixture::BuildId3v1("A title longer than the thirty letters");
    // Appends the tags to a fresh copy of the untagged file in the order given. An ID3v1 tag is by
    // definition the last 128 bytes of a file, so it has to come last.
    auto joined = [&plain](std::initializer_list<const Bytes*> tags) {
        Bytes file = plain;
        for (const Bytes* tag : tags) file.insert(file.end(), tag->begin(), tag->end());
        return file;
    };
    TempDir dir;
    testing_support::WriteFileBytes(dir.file("both.ape"), joined({&ape, &id3}));
    testing_support::WriteFileBytes(dir.file("ape.ape"), joined({&ape}));
    testing_support::WriteFileBytes(dir.file("id3.ape"), joined({&id3}));

    const auto both = RunTool("apedec", {"info", dir.file("both.ape")});
    const auto apeOnly = RunTool("apedec", {"info", dir.file("ape.ape")});
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(Value(both.out, "tagBytes"), std::to_string(ape.size() + 128));
    EXPECT_EQ(Value(both.out, "tag Title"),
              "A title longer than the thirty letters of the other tag");
    EXPECT_EQ(Value(both.out, "tag Artist"), "Someone");
    // The ID3v1 tag alone yields a Track line (see below); its absence here shows that the two
    // tags are not merged.
    EXPECT_EQ(Value(both.out, "tag Track"), "(missing)");
    // The files differ in length by 128 bytes, yet the facts about the audio must be equal.
    for (const char* line : {"totalBlocks", "lengthMs", "wavDataBytes", "finalFrameBlocks"})
        EXPECT_EQ(Value(both.out, line), Value(apeOnly.out, line)) << line;

    const auto bothPcm = RunTool("apedec", {"decode", dir.file("both.ape"), "-o", "-"});
    const auto apePcm = RunTool("apedec", {"decode", dir.file("ape.ape"), "-o", "-"});
    EXPECT_EQ(bothPcm.status, 0) << bothPcm.err;
    EXPECT_EQ(apePcm.status, 0) << apePcm.err;
    EXPECT_TRUE(bothPcm.out == std::string(wav.begin(), wav.end()));
    EXPECT_TRUE(apePcm.out == bothPcm.out);

    const auto id3Only = RunTool("apedec", {"info", dir.file("id3.ape")});
    EXPECT_EQ(Value(id3Only.out, "tagBytes"), "128");
    // The ID3v1 title field holds 30 bytes, and the text is cut exactly there, after "thirty".
    EXPECT_EQ(Value(id3Only.out, "tag Title"), "A title longer than the thirty");
    EXPECT_EQ(Value(id3Only.out, "tag Track"), "0");
    EXPECT_EQ(Value(id3Only.out, "tag Genre"), "(missing)");
    EXPECT_EQ(Value(id3Only.out, "totalBlocks"), Value(apeOnly.out, "totalBlocks"));
}

TEST(InfoCommand, HeaderOnlyFilesGiveTheirFacts) {
    struct Case {
        const char* file;
        std::vector<std::pair<const char*, const char*>> lines;
    };
    // The block counts must add up: 9 * 73728 + 25710 = 689262. In the second file the only frame
    // is also the final one, so finalFrameBlocks is the whole length.
    const Case cases[] = {
        {"v3900-l4000-header-only.ape",
         {{"version", "3900"},
          {"compressionLevel", "4000"},
          {"formatFlags", "0x16"},
          {"blocksPerFrame", "73728"},
          {"finalFrameBlocks", "25710"},
          {"totalFrames", "10"},
          {"totalBlocks", "689262"},
          {"lengthMs", "15629"},
          {"seekTableElements", "10"},
          {"wavHeaderBytes", "44"}}},
        {"v3960-l2000-header-only.ape",
         {{"version", "3960"},
          {"compressionLevel", "2000"},
          {"blocksPerFrame", "294912"},
          {"finalFrameBlocks", "162496"},
          {"totalFrames", "1"},
          {"lengthMs", "3684"},
          {"seekTableElements", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto r = RunTool("apedec", {"info", RealFixture(c.file)});
        EXPECT_EQ(r.status, 0);
        for (const auto& line : c.lines)
            EXPECT_EQ(Value(r.out, line.first), line.second) << line.first;
    }
}

// Writes the low byte first, as APE tags store numbers: 2000 (0x7D0) becomes D0 07 00 00. The cast
// to unsigned keeps sign bits out of the shift.
void PutI32(Bytes* out, std::int32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}

// One APE tag item: value size, flags, name, a zero byte, value. The size counts the value alone,
// and no zero follows the value, so it may hold zeros itself. Flags of 2 mark it as binary, 0 as
// text.
void PutItem(Bytes* out, const std::string& name, const std::string& value, std::int32_t flags) {
    PutI32(out, static_cast<std::int32_t>(value.size()));
    PutI32(out, flags);
    out->insert(out->end(), name.begin(), name.end());
    out->push_back(0);
    out->insert(out->end(), value.begin(), value.end());
}

// The real file with an APE tag of `version` appended (footer only).
std::string FileWithApeTag(const TempDir& dir, std::int32_t version, std::size_t* tagBytes) {
    // This file has no tag of its own (its tagBytes is 0), so the one appended here is the only
    // one.
    Bytes file = testing_support::ReadFileBytes(RealFixture("v3990-l3000-stereo16.ape"));
    Bytes items;
    PutItem(&items, "Title", "Caf\xc3\xa9 line\nbreak", 0);
    // The explicit length keeps the trailing zero, which a plain literal would lose; hence "<5
    // bytes>" in the output.
    PutItem(&items, "Cover Art (front)", std::string("\x89PNG\0", 5), 2);
    PutItem(&items, "Artist", "Gr\xfcn", 0);
    Bytes footer = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
    PutI32(&footer, version);
    // The size field covers items and footer: 30 + 31 + 19 bytes of items plus 32 is 112. The item
    // count, 3, follows and must match the PutItem calls above.
    PutI32(&footer, static_cast<std::int32_t>(items.size() + 32));
    PutI32(&footer, 3);
    PutI32(&footer, 0);
    // Signature and four numbers fill 24 bytes; the reserved 8 are zeros.
    footer.resize(32, 0);
    *tagBytes = items.size() + footer.size();
    file.insert(file.end(), items.begin(), items.end());
    file.insert(file.end(), footer.begin(), footer.end());
    const std::string path = dir.file("tagged.ape");
    testing_support::WriteFileBytes(path, file);
    return path;
}

TEST(InfoCommand, TagValuesPrintAsUtf8TextOrByteCounts) {
    TempDir dir;
    // Version 2000 text is UTF-8 already; below 2000 it is in the ANSI code page (here
    // Windows-1252, where 0xFC is u with diaeresis).
    for (const std::int32_t version : {2000, 1000}) {
        SCOPED_TRACE(version);
        std::size_t tagBytes = 0;
        // FileWithApeTag sets tagBytes while the arguments are evaluated, so it is ready for the
        // check below.
        const auto r = RunTool("apedec", {"info", FileWithApeTag(dir, version, &tagBytes)});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(Value(r.out, "tagBytes"), std::to_string(tagBytes));
        EXPECT_EQ(Value(r.out, "tag Cover Art (front)"), "<5 bytes>");
        // Each version checks only the item whose bytes suit its encoding: a lone 0xFC is not
        // valid UTF-8, and the two bytes of the accented letter in Title would be two letters in
        // Windows-1252.
        if (version == 2000) {
            // The line break inside the value is printed as the four characters \x0a, which keeps
            // one tag to one output line.
            EXPECT_EQ(Value(r.out, "tag Title"), "Caf\xc3\xa9 line\\x0abreak");
        } else {
            EXPECT_EQ(Value(r.out, "tag Artist"), "Gr\xc3\xbcn");
        }
    }
}

TEST(InfoCommand, SeveralFilesAreHeadedAndFailuresReportedOnStderr) {
    const std::string good = RealFixture("v3990-l3000-stereo16.ape");
    const std::string missing = RealFixture("no-such-file.ape");
    const std::string damaged = RealFixture("damaged-header-b.ape");
    const auto r = RunTool("apedec", {"info", good, missing, damaged, good});
    // One failure is enough for status 1, even though the good files, including the one after the
    // failures, are still printed.
    EXPECT_EQ(r.status, 1);
    const std::string block = std::string("file: ") + good + "\n" + kCompleteFile;
    // The heading goes to stdout before a file is opened or fails, so a failed file leaves a
    // heading with nothing under it.
    EXPECT_EQ(r.out, block + "file: " + missing + "\nfile: " + damaged + "\n" + block);
    // Each failure in its own words: the system's reason for the missing file, the field
    // that no file can have for the damaged one (FACTS: 445,728,641 seek elements in 946 bytes).
    const std::string missingLine = missing +
                                    ": error 1002: the file does not exist or cannot "
                                    "be read (" +
                                    std::generic_category().message(ENOENT) + ")\n";
    // Only the start of this line is fixed; the rest of its wording is left open.
    const std::string damagedStart =
        damaged + ": error 1002: a header field is impossible (a seek table of 445728641 entries";
    const std::string summary = "apedec info: 2 of 4 files could not be opened\n";
    // Guards the substr calls below: with a shorter text the start positions could pass its end,
    // which throws, or wrap around below zero.
    ASSERT_GT(r.err.size(), missingLine.size() + damagedStart.size() + summary.size());
    EXPECT_EQ(r.err.substr(0, missingLine.size()), missingLine) << r.err;
    EXPECT_EQ(r.err.substr(missingLine.size(), damagedStart.size()), damagedStart) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - summary.size()), summary) << r.err;
    // Two failures and the summary, and no further line between them.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
}

TEST(InfoCommand, DamagedFilesNeverCrashTheTool) {
    for (const char* name : {"damaged-header-a.ape", "damaged-header-b.ape"}) {
        const auto r = RunTool("apedec", {"info", RealFixture(name)});
        // Either reporting facts or refusing the file is accepted; any other status fails.
        EXPECT_TRUE(r.status == 0 || r.status == 1) << name << " " << r.status;
    }
}

TEST(InfoCommand, UsageErrorsExitWith2AndHelpDocumentsTheTool) {
    const std::vector<std::vector<std::string>> usageErrors = {
        {}, {"info"}, {"frobnicate", "x.ape"}, {"info", "--bogus", "x.ape"}};
    for (const auto& args : usageErrors) {
        const auto r = RunTool("apedec", args);
        // The first case has no arguments, so args[0] must not be read for it.
        EXPECT_EQ(r.status, 2) << (args.empty() ? "(none)" : args[0]);
        EXPECT_NE(r.err.find("usage: apedec"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
    for (const char* help : {"--help", "-h"}) {
        // Help is asked for both alone and after the command; unlike the usage errors it goes to
        // stdout with status 0.
        for (const auto& args : std::vector<std::vector<std::string>>{{help}, {"info", help}}) {
            const auto r = RunTool("apedec", args);
            EXPECT_EQ(r.status, 0);
            for (const char* word :
                 {"info FILE", "decode [-o OUT", "--output-dir", "verify", "formatFlags",
                  "tagBytes", "exit status", "1002", "usage error"})
                EXPECT_NE(r.out.find(word), std::string::npos) << word;
        }
    }
}

TEST(InfoCommand, OpeningReadsOnlyHeadersAndTag) {
    // A file whose audio data is large: info must not read it. Runs well under a second.
    TempDir dir;
    Bytes file = testing_support::ReadFileBytes(RealFixture("v3990-l3000-stereo16.ape"));
    const std::string path = dir.file("big.ape");
    // Keeps the real 85212 bytes in front, so the headers stay valid, and fills up to 64 MiB
    // (67108864 bytes). The filler at the end also means that no tag is found there.
    file.resize(64u << 20, 0x55);
    testing_support::WriteFileBytes(path, file);
    const auto start = std::chrono::steady_clock::now();
    const auto r = RunTool("apedec", {"info", path});
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Value(r.out, "apeTotalBytes"), std::to_string(64u << 20));
    // The limit is generous so that a busy machine does not fail the test; the steady clock is
    // unaffected by changes to the system time.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 2000);
}

}  // namespace
