// ApeSource on files built byte by byte: the frame and seek-table queries, the stored and
// synthesised WAV header, the trailing data, the unanswered numbers, adopting a tag reader and
// the names whose tag is read late.
#include "codec/container/ape_source.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codec/container/tag_reader.h"
#include "codec/container/wave_format.h"
#include "codec/io/byte_stream.h"
#include "header_bytes.h"
#include "support/test_files.h"

namespace {

using header_bytes::Append;
using header_bytes::Bytes;
using testing_support::TempDir;
using testing_support::U16;

// Tests declare this before the source they open, so the source is destroyed first and the folder
// that holds its file goes last. Each object has a TempDir of its own, which lets one test open
// several files although Open gives every one the name f.ape.
struct Opened {
    TempDir dir;
    std::string path;
    // Kept so that a test can work out expected offsets from the file's length, as the last
    // frame's size is below.
    Bytes file;
};

// Writes `file` and opens it; the source reports through `error`.
std::unique_ptr<ape::ApeSource> Open(Opened* o, const Bytes& file, ape::CodecError* error,
                                     ape::TagReader* tags = nullptr) {
    // The file has to be complete before the constructor runs, because the source reads its
    // headers there. Callers set `error` to -7 before their first call, so a 0 afterwards shows
    // that the constructor wrote it.
    o->path = o->dir.file("f.ape");
    o->file = file;
    testing_support::WriteFileBytes(o->path, file);
    return std::make_unique<ape::ApeSource>(error, U16(o->path).c_str(), tags);
}

// Three frames of a current-layout file behind a 270-byte prefix, with 128 bytes of trailing
// data and a 200-byte APE tag at the end.
Bytes ThreeFrameFile(Bytes* trailing) {
    // Sizes in order: 270 bytes of prefix, 88 of headers and seek table, 3500 of frames, 128 of
    // trailing data and 200 of tag, 4186 in all. Frame 2 therefore starts at 270 + 3088 = 3358 and
    // the trailing data at 3858. The expectations in the tests follow from these sums, so a change
    // to one part moves them.
    header_bytes::Current h;
    h.totalFrames = 3;
    h.blocksPerFrame = 4410;
    h.finalFrameBlocks = 441;
    h.wavTrailingBytes = 128;
    const std::uint32_t firstFrame = 52 + 24 + 12;
    // Entries count from the signature, not from the start of the file. The 270 bytes in front are
    // left out here, and SeekByte has to add them.
    h.seekTable = {firstFrame, firstFrame + 1000, firstFrame + 3000};
    // The ID3v2 header takes 10 bytes and announces a body of 257, so the tag ends at 267. The
    // resize then adds three zero bytes of padding up to 270.
    Bytes file = header_bytes::Id3v2Header(257, false);
    file.resize(270, 0);
    Append(&file, h.bytes());
    file.resize(270 + firstFrame + 3000 + 500, 0x77);  // frames of 1000, 2000 and 500 bytes
    trailing->clear();
    // Multiples of 3, cut to eight bits, give 128 different values, so a copy shifted by even one
    // byte does not compare equal.
    for (int i = 0; i < 128; ++i) trailing->push_back(static_cast<std::uint8_t>(i * 3));
    Append(&file, *trailing);
    // The item takes 4 + 4 bytes for size and flags, 4 for the name with its terminator and 156
    // for the value, 168 together. The 32-byte footer brings the tag to 200.
    Append(&file, header_bytes::ApeTag({header_bytes::ApeItem("Pad", Bytes(156, 'p'))}));
    return file;
}

// FrameBytes is the distance to the next frame's start, for frame 1 3358 - 1358 = 2000. The last
// frame has no successor, so its end comes from the file length less the tag and the trailing
// data: 4186 - 200 - 128 - 3358 = 500.
TEST(ApeSourceQueries, FramesAndSeekTable) {
    Opened o;
    Bytes trailing;
    ape::CodecError error = -7;
    auto source = Open(&o, ThreeFrameFile(&trailing), &error);
    ASSERT_EQ(error, 0);
    auto* tags = reinterpret_cast<ape::TagReader*>(source->Query(ape::TagReaderPtr));
    ASSERT_EQ(tags->TagSize(), 200);
    const std::int32_t first = 270 + 88;
    EXPECT_EQ(source->Query(ape::SeekByte, 0), first);
    EXPECT_EQ(source->Query(ape::SeekByte, 2), first + 3000);
    EXPECT_EQ(source->Query(ape::FrameBytes, 0), 1000);
    EXPECT_EQ(source->Query(ape::FrameBytes, 1), 2000);
    // The last frame ends where the trailing data and the tag begin.
    EXPECT_EQ(source->Query(ape::FrameBytes, 2),
              static_cast<std::int64_t>(o.file.size()) - 128 - 200 - (first + 3000));
    EXPECT_EQ(source->Query(ape::FrameBytes, 2), 500);
    EXPECT_EQ(source->Query(ape::FrameBlocks, 0), 4410);
    EXPECT_EQ(source->Query(ape::FrameBlocks, 2), 441);
    // 1000 bytes in 100 ms: 80 kbit/s; 500 bytes in 10 ms: 400.
    EXPECT_EQ(source->Query(ape::FrameBitrate, 0), 80);
    EXPECT_EQ(source->Query(ape::FrameBitrate, 2), 400);
    EXPECT_EQ(source->Query(ape::SeekBit, 1), 0);  // versions above 3800 have no seek bits
    // Index 3 is the first one past the three frames. The refusals differ by query: positions and
    // bitrates give 0, sizes in bytes and blocks give -1, and a caller has to test for the right
    // one.
    for (ape::QueryValue frame : {-1, 3, 1000}) {
        EXPECT_EQ(source->Query(ape::SeekByte, frame), 0);
        EXPECT_EQ(source->Query(ape::SeekBit, frame), 0);
        EXPECT_EQ(source->Query(ape::FrameBytes, frame), -1);
        EXPECT_EQ(source->Query(ape::FrameBlocks, frame), -1);
        EXPECT_EQ(source->Query(ape::FrameBitrate, frame), 0);
    }
}

TEST(ApeSourceQueries, SeekTableShorterThanTheFramesAndSeekBits) {
    header_bytes::Old h;
    h.version = 3800;
    // Flag 0x10 makes the header carry its own seek count, here 2, and that is how the table can
    // be shorter than the 4 frames. Flag 0x20 means that no WAV header is stored.
    h.formatFlags = 0x10 | 0x20;
    h.totalFrames = 4;
    h.seekTable = {100, 200};
    h.seekBits = {17, 250};
    Bytes file = h.bytes();
    file.resize(1000, 0);
    Opened o;
    ape::CodecError error = -7;
    auto source = Open(&o, file, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(source->Query(ape::SeekByte, 1), 200);
    EXPECT_EQ(source->Query(ape::SeekBit, 0), 17);
    EXPECT_EQ(source->Query(ape::SeekBit, 1), 250);
    EXPECT_EQ(source->Query(ape::SeekByte, 2), 0);  // beyond the table, within the frames
    EXPECT_EQ(source->Query(ape::SeekBit, 2), 0);
    // Frame 2 has no seek entry, yet its block count is known, since it depends on the header
    // alone. Version 3800 at level 2000 has 9216 blocks in each frame but the last.
    EXPECT_EQ(source->Query(ape::FrameBlocks, 2), 9216);
    // Version 3900: no seek bits, whatever the file holds.
    h.version = 3900;
    Opened o2;
    auto later = Open(&o2, h.bytes(), &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(later->Query(ape::SeekBit, 0), 0);
}

TEST(ApeSourceQueries, WavHeaderSynthesisedOrStored) {
    Opened o;
    ape::CodecError error = -7;
    auto source = Open(&o, header_bytes::Current().bytes(), &error);
    ASSERT_EQ(error, 0);
    // Zeroed so that the check after the refused call can tell that nothing was written: a header
    // begun in the 43 bytes would have put a non-zero first byte there.
    unsigned char buffer[64] = {};
    EXPECT_EQ(source->Query(ape::WavHeaderData, reinterpret_cast<ape::QueryValue>(buffer), 43), -1);
    EXPECT_EQ(buffer[0], 0);
    // A negative size has to be refused as too small. Taken as unsigned it would be huge and pass
    // the length check.
    EXPECT_EQ(source->Query(ape::WavHeaderData, reinterpret_cast<ape::QueryValue>(buffer), -1), -1);
    EXPECT_EQ(source->Query(ape::WavHeaderData, 0, 64), -1);
    ASSERT_EQ(source->Query(ape::WavHeaderData, reinterpret_cast<ape::QueryValue>(buffer), 44), 0);
    ape::WaveFormatEx format{};
    ASSERT_EQ(source->Query(ape::WaveFormat, reinterpret_cast<ape::QueryValue>(&format)), 0);
    EXPECT_EQ(format.nBlockAlign, 4);
    EXPECT_EQ(format.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(source->Query(ape::WaveFormat, 0), -1);
    unsigned char expected[44];
    // The default header describes one frame of 1000 blocks, and a block is 2 channels of 2 bytes,
    // so the data length is 4000. The expected bytes are built from the format the source itself
    // returned.
    ape::FillWaveHeader(expected, 1000 * 4, &format, 0);
    EXPECT_EQ(Bytes(buffer, buffer + 44), Bytes(expected, expected + 44));

    header_bytes::Current stored;
    // Clearing flag 0x20 makes the builder write the stored header behind the seek table. Its 7
    // bytes are no complete WAV header, so the test also shows that they are handed out as they
    // stand, and that the smallest accepted buffer is the stored size and not 44.
    stored.formatFlags = 0;
    stored.storedWavHeader = Bytes{'R', 'I', 'F', 'F', 0xAA, 0xBB, 0xCC};
    Opened o2;
    auto source2 = Open(&o2, stored.bytes(), &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(source2->Query(ape::WavHeaderBytes), 7);
    unsigned char small[7] = {};
    EXPECT_EQ(source2->Query(ape::WavHeaderData, reinterpret_cast<ape::QueryValue>(small), 6), -1);
    ASSERT_EQ(source2->Query(ape::WavHeaderData, reinterpret_cast<ape::QueryValue>(small), 7), 0);
    EXPECT_EQ(Bytes(small, small + 7), stored.storedWavHeader);
}

TEST(ApeSourceQueries, WavTrailingDataIsReadBeforeTheTagAndThePositionKept) {
    Opened o;
    Bytes trailing;
    ape::CodecError error = -7;
    auto source = Open(&o, ThreeFrameFile(&trailing), &error);
    ASSERT_EQ(error, 0);
    auto* stream = reinterpret_cast<ape::ByteStream*>(source->Query(ape::ByteStreamPtr));
    ASSERT_NE(stream, nullptr);
    // The stream belongs to the source and is shared with whoever asks for it. The query must move
    // it to offset 3858 to read the trailing data, so an arbitrary position is set here to check
    // that it is put back.
    stream->Seek(321, ape::SeekBegin);
    unsigned char buffer[200] = {};
    EXPECT_EQ(source->Query(ape::WavTrailingData, reinterpret_cast<ape::QueryValue>(buffer), 127),
              -1);
    // A buffer larger than needed is accepted, and the 128 bytes go to its start.
    ASSERT_EQ(source->Query(ape::WavTrailingData, reinterpret_cast<ape::QueryValue>(buffer), 200),
              0);
    EXPECT_EQ(Bytes(buffer, buffer + 128), trailing);
    EXPECT_EQ(stream->GetPosition(), 321);

    // A header claiming more trailing data than the file holds gets nothing.
    header_bytes::Current h;
    // The whole file is 52 + 24 + 4 = 80 bytes. The buffer below has the full 5000 bytes, so the
    // refusal comes from the file's length and not from the buffer.
    h.wavTrailingBytes = 5000;
    Opened o2;
    auto source2 = Open(&o2, h.bytes(), &error);
    ASSERT_EQ(error, 0);
    std::vector<unsigned char> big(5000);
    EXPECT_EQ(
        source2->Query(ape::WavTrailingData, reinterpret_cast<ape::QueryValue>(big.data()), 5000),
        -1);
    // No trailing data: nothing to copy.
    Opened o3;
    auto source3 = Open(&o3, header_bytes::Current().bytes(), &error);
    // A length of zero succeeds even with a null buffer, as there is nothing to write to it.
    EXPECT_EQ(source3->Query(ape::WavTrailingData, 0, 0), 0);
}

TEST(ApeSourceQueries, NumbersOutsideTheTableAreNotAnswered) {
    Opened o;
    ape::CodecError error = -7;
    auto source = Open(&o, header_bytes::Current().bytes(), &error);
    ASSERT_EQ(error, 0);
    for (std::int32_t field : {0, -5, 999, 1021, 1031, 1999, 2000, 2001, 2002, 2003, 2004, 2005,
                               2999, 3001, INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(source->Query(field), -1) << field;
    }
    // -1 is the answer for an unknown number, so a known one is checked against it. The total
    // below is 1000 blocks of 4 bytes plus the 44-byte synthesised header.
    EXPECT_NE(source->Query(ape::FileInfoPtr), -1);
    EXPECT_EQ(source->Query(ape::Version), 3990);
    EXPECT_EQ(source->Query(ape::WavTotalBytes), 4000 + 44);
}

// Four ways to fail are covered: no file, a file without a signature, an old header with no
// frames, and a path that is a folder. The source reports the same code for all of them.
TEST(ApeSourceConstruction, FailuresLeaveAnEmptyObjectAndDestroyTheHandedTagReader) {
    TempDir dir;
    testing_support::WriteFileBytes(dir.file("junk.ape"), Bytes(500, 0x42));
    header_bytes::Old frameless;
    frameless.totalFrames = 0;
    testing_support::WriteFileBytes(dir.file("frameless.ape"), frameless.bytes());
    for (const std::string name : {"missing.ape", "junk.ape", "frameless.ape", ""}) {
        SCOPED_TRACE(name);
        ape::CodecError error = 0;
        // The handed reader is destroyed by the failing source (the sanitizer build sees a leak
        // otherwise).
        auto* tags = new ape::TagReader(U16(dir.file("junk.ape")).c_str(), false);
        // The empty name stands for the temporary folder itself, a path that exists but is no
        // file.
        const std::string path = name.empty() ? dir.path() : dir.file(name);
        // The source takes over `tags` even when construction fails, so the test must not delete
        // it. As a local object the source is destroyed at the end of each pass, before the next
        // reader is made.
        ape::ApeSource source(&error, U16(path).c_str(), tags);
        EXPECT_EQ(error, ape::ErrorInvalidInput);
        // A failed source can still be queried: pointers come back as 0, a frame's size as -1, and
        // the trailing data, having no length, counts as copied.
        EXPECT_EQ(source.Query(ape::ByteStreamPtr), 0);
        EXPECT_EQ(source.Query(ape::TagReaderPtr), 0);
        EXPECT_EQ(source.Query(ape::FrameBytes, 0), -1);
        unsigned char buffer[64];
        EXPECT_EQ(source.Query(ape::WavTrailingData, reinterpret_cast<ape::QueryValue>(buffer), 64),
                  0);
    }
    ape::CodecError error = 0;
    ape::ApeSource none(&error, nullptr, nullptr);
    EXPECT_EQ(error, ape::ErrorInvalidInput);
}

TEST(ApeSourceConstruction, AdoptsAHandedTagReader) {
    TempDir dir;
    testing_support::WriteFileBytes(
        dir.file("link.apl"), header_bytes::ApeTag({header_bytes::ApeItem("Title", Bytes{'x'})}));
    // The reader is opened on another file than the source. That file has one field while f.ape
    // has no tag, so the count of 1 at the end shows that the reader was kept and not replaced by
    // one for f.ape. It belongs to the source from then on.
    auto* tags = new ape::TagReader(U16(dir.file("link.apl")).c_str(), true);
    Opened o;
    ape::CodecError error = -7;
    auto source = Open(&o, header_bytes::Current().bytes(), &error, tags);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(source->Query(ape::TagReaderPtr), reinterpret_cast<ape::QueryValue>(tags));
    EXPECT_EQ(tags->FieldCount(), 1);
}

// Names beginning with a network prefix read their tag on first need: a tag appended after
// opening is still seen. Other names read it while opening.
TEST(ApeSourceConstruction, NetworkNamesReadTheirTagLate) {
    TempDir dir;
    // With a null buffer getcwd allocates the result itself, which is why it is released with free
    // at the end. The working folder is shared by the whole process and has to be restored for the
    // tests that follow.
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    struct Case {
        const char* folder;  // relative to the temporary folder, created as given
        const char* name;    // the path handed to the source
        bool late;
    };
    const Case cases[] = {
        {"M01P:", "M01P://f.ape", true},
        {"hTTp:", "hTTp://f.ape", true},
        {"m01p:", "m01p:/f.ape", false},  // six characters of the prefix only
        {"x/m01p:", "x/m01p://f.ape", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(c.folder);
        const std::string file = std::string(c.folder) + "/f.ape";
        testing_support::WriteFileBytes(file, header_bytes::Current().bytes());
        ape::CodecError error = -7;
        ape::ApeSource source(&error, U16(c.name).c_str(), nullptr);
        ASSERT_EQ(error, 0);
        Bytes grown = testing_support::ReadFileBytes(file);
        Append(&grown, header_bytes::ApeTag({}));
        testing_support::WriteFileBytes(file, grown);
        auto* tags = reinterpret_cast<ape::TagReader*>(source.Query(ape::TagReaderPtr));
        // A tag without items is just its 32-byte footer. A source that had read its tag while
        // opening still answers 0, because the file had none at that time.
        EXPECT_EQ(tags->TagSize(), c.late ? 32 : 0);
    }
    ASSERT_EQ(chdir(previous), 0);
    free(previous);
}

}  // namespace
