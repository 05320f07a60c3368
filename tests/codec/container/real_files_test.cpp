// The real files made by other software, read through ApeSource and the tag reader: their
// documented facts, and the damaged ones failing or opening without harm.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "codec/container/ape_file_info.h"
#include "codec/container/ape_source.h"
#include "codec/container/tag_reader.h"
#include "codec/io/text_convert.h"
#include "support/test_files.h"

namespace {

using testing_support::RealFixture;
using testing_support::U16;

// The rows below are filled by position, so the order of these members must match theirs. An
// averageBitrate of -1 means that the value is not checked.
struct RealFacts {
    const char* file;
    std::int32_t size, signatureOffset, version, level, flags;
    std::int32_t blocksPerFrame, finalFrameBlocks, totalFrames, totalBlocks, lengthMs;
    std::int32_t seekTableElements, tagBytes, averageBitrate;
};

const RealFacts kFacts[] = {
    {"v3990-l3000-stereo16.ape", 85212, 0, 3990, 3000, 0x20, 73728, 9100, 3, 156556, 3550, 7282, 0,
     192},
    {"v3990-l3000-stereo16-apetag-id3v1.ape", 91591, 0, 3990, 3000, 0x20, 73728, 9100, 3, 156556,
     3550, 7282, 6379, 206},
    {"v3990-l3000-stereo16-id3v2.ape", 89155, 3943, 3990, 3000, 0x20, 73728, 9100, 3, 156556, 3550,
     7282, 0, 200},
    {"v3900-l4000-header-only.ape", 128, 0, 3900, 4000, 0x16, 73728, 25710, 10, 689262, 15629, 10,
     0, -1},
    {"v3960-l2000-header-only.ape", 104, 0, 3960, 2000, 0x16, 294912, 162496, 1, 162496, 3684, 1, 0,
     -1},
};

TEST(RealFiles, SourceAnswersTheDocumentedFacts) {
    for (const RealFacts& f : kFacts) {
        SCOPED_TRACE(f.file);
        // Preset to a value other than success, so the check below passes only when the
        // constructor has written its result.
        ape::CodecError error = -7;
        ape::ApeSource source(&error, U16(RealFixture(f.file)).c_str(), nullptr);
        ASSERT_EQ(error, ape::ErrorSuccess);
        EXPECT_EQ(source.Query(ape::ApeTotalBytes), f.size);
        EXPECT_EQ(source.Query(ape::Version), f.version);
        EXPECT_EQ(source.Query(ape::CompressionLevel), f.level);
        EXPECT_EQ(source.Query(ape::FormatFlags), f.flags);
        EXPECT_EQ(source.Query(ape::Channels), 2);
        EXPECT_EQ(source.Query(ape::BitsPerSample), 16);
        EXPECT_EQ(source.Query(ape::BytesPerSample), 2);
        EXPECT_EQ(source.Query(ape::BlockAlign), 4);
        EXPECT_EQ(source.Query(ape::SampleRate), 44100);
        EXPECT_EQ(source.Query(ape::BlocksPerFrame), f.blocksPerFrame);
        EXPECT_EQ(source.Query(ape::FinalFrameBlocks), f.finalFrameBlocks);
        EXPECT_EQ(source.Query(ape::TotalFrames), f.totalFrames);
        EXPECT_EQ(source.Query(ape::TotalBlocks), f.totalBlocks);
        EXPECT_EQ(source.Query(ape::LengthMs), f.lengthMs);
        EXPECT_EQ(source.Query(ape::WavHeaderBytes), 44);
        EXPECT_EQ(source.Query(ape::WavTrailingBytes), 0);
        // Each block is two channels of two bytes, hence the factor 4: 156556 blocks are 626224
        // bytes.
        EXPECT_EQ(source.Query(ape::WavDataBytes), f.totalBlocks * 4);
        // 44100 blocks of 32 bits are 1411.2 kilobits per second, cut down to 1411.
        EXPECT_EQ(source.Query(ape::DecompressedBitrate), 1411);
        // Query returns an integer, and for this field the integer carries an address. The cast
        // must name the type that belongs to the field, since the compiler cannot check it.
        auto* info = reinterpret_cast<ape::ApeFileInfo*>(source.Query(ape::FileInfoPtr));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->signatureOffset, f.signatureOffset);
        EXPECT_EQ(info->seekTableElements, f.seekTableElements);
        auto* tags = reinterpret_cast<ape::TagReader*>(source.Query(ape::TagReaderPtr));
        ASSERT_NE(tags, nullptr);
        EXPECT_EQ(tags->TagSize(), f.tagBytes);
        if (f.averageBitrate >= 0) {
            EXPECT_EQ(source.Query(ape::AverageBitrate), f.averageBitrate);
        }
    }
}

TEST(RealFiles, FramesOfTheCompleteFilesCoverTheAudio) {
    for (const char* name : {"v3990-l3000-stereo16.ape", "v3990-l3000-stereo16-apetag-id3v1.ape",
                             "v3990-l3000-stereo16-id3v2.ape"}) {
        SCOPED_TRACE(name);
        ape::CodecError error = -7;
        ape::ApeSource source(&error, U16(RealFixture(name)).c_str(), nullptr);
        ASSERT_EQ(error, ape::ErrorSuccess);
        auto* info = reinterpret_cast<ape::ApeFileInfo*>(source.Query(ape::FileInfoPtr));
        // The first frame follows the header and the seek table; the frames, laid end to end,
        // reach the tag.
        const std::int32_t first = static_cast<std::int32_t>(source.Query(ape::SeekByte, 0));
        EXPECT_EQ(first, info->signatureOffset + 52 + 24 + 7282 * 4);
        std::int64_t sum = 0;
        for (int i = 0; i < 3; ++i) {
            const auto bytes = source.Query(ape::FrameBytes, i);
            EXPECT_GT(bytes, 0);
            EXPECT_GT(source.Query(ape::FrameBitrate, i), 0);
            sum += bytes;
        }
        auto* tags = reinterpret_cast<ape::TagReader*>(source.Query(ape::TagReaderPtr));
        EXPECT_EQ(first + sum, info->apeTotalBytes - tags->TagSize());
        // The same audio in all three: its frames end where the tags begin, so they are the
        // plain file's bytes, without the signature's offset.
        EXPECT_EQ(first + sum - info->signatureOffset, 85212);
        EXPECT_EQ(source.Query(ape::FrameBlocks, 0), 73728);
        EXPECT_EQ(source.Query(ape::FrameBlocks, 2), 9100);
        EXPECT_EQ(source.Query(ape::FrameBytes, 3), -1);
    }
}

// Takes the stored length instead of looking for a zero, so the comparison covers exactly the
// bytes of the value.
std::string Text(const ape::TagField* field) {
    return std::string(reinterpret_cast<const char*>(field->value.get()),
                       static_cast<std::size_t>(field->valueLength));
}

std::string Name(const ape::TagField* field) {
    return ape::EncodeUtf8(field->name.get());
}

// The APE tag (a 32-byte header, 6219 bytes of items and footer) before the ID3v1 tag is read;
// the ID3v1 tag's 30-letter cuts of its values are not.
TEST(RealFiles, TheApeTagBeforeTheId3v1TagIsTheFilesTag) {
    ape::TagReader tags(U16(RealFixture("v3990-l3000-stereo16-apetag-id3v1.ape")).c_str(), true);
    EXPECT_EQ(tags.TagSize(), 32 + 6219 + 128);
    EXPECT_TRUE(tags.HasId3Tag());
    EXPECT_TRUE(tags.HasApeTag());
    EXPECT_EQ(tags.ApeTagVersion(), 2000);
    const char* expected[] = {"Album", "Artist", "Title"};
    ASSERT_EQ(tags.FieldCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Name(tags.Field(i)), expected[i]);
        EXPECT_EQ(Text(tags.Field(i)), std::string(2048, 'x'));
        EXPECT_EQ(tags.Field(i)->flags, 0);
    }
}

TEST(RealFiles, DamagedFilesFailOrOpenWithoutHarm) {
    // b claims 445,728,641 seek elements in 946 bytes: the table is never allocated.
    {
        // At four bytes an element, the claimed table would take about 1.78 GB.
        ape::CodecError error = 0;
        ape::ApeSource source(&error, U16(RealFixture("damaged-header-b.ape")).c_str(), nullptr);
        EXPECT_EQ(error, ape::ErrorInvalidInput);
        // A source whose constructor failed can still be queried: its pointers and seek positions
        // are 0, and frame sizes are -1.
        EXPECT_EQ(source.Query(ape::ByteStreamPtr), 0);
        EXPECT_EQ(source.Query(ape::TagReaderPtr), 0);
        EXPECT_EQ(source.Query(ape::SeekByte, 0), 0);
        EXPECT_EQ(source.Query(ape::FrameBytes, 0), -1);
    }
    // a: whatever its header holds, every query answers without faulting.
    {
        ape::CodecError error = 0;
        ape::ApeSource source(&error, U16(RealFixture("damaged-header-a.ape")).c_str(), nullptr);
        EXPECT_TRUE(error == ape::ErrorSuccess || error == ape::ErrorInvalidInput) << error;
        unsigned char buffer[64];
        // Runs through every number in the range instead of a list of fields, so numbers that name
        // no field are tried as well.
        for (std::int32_t field = 990; field <= 3010; ++field) {
            if (field == ape::WaveFormat)
                continue;
            // These two fields take the first argument as an address to write to and the second as
            // its size. They must get the real buffer, since a plain number such as 1 would be
            // used as a pointer.
            const bool takesBuffer = field == ape::WavHeaderData || field == ape::WavTrailingData;
            // Covers an index below the range, some small ones and one far beyond any frame count
            // used here.
            for (ape::QueryValue p1 : {-1, 0, 1, 2, 1 << 20}) {
                source.Query(field, takesBuffer ? reinterpret_cast<ape::QueryValue>(buffer) : p1,
                             takesBuffer ? sizeof buffer : 0);
            }
        }
    }
    // a's tag footer has a negative item count: a tag with no items.
    ape::TagReader tags(U16(RealFixture("damaged-header-a.ape")).c_str(), true);
    EXPECT_EQ(tags.FieldCount(), 0);
}

// Opening the damaged files many times over must not grow the process by more than a few
// megabytes: no table is sized from their nonsense numbers. Measured in a child of its own.
TEST(RealFiles, DamagedFilesCostMemoryInProportionToTheirSize) {
    // The peak memory of a process does not fall when memory is freed. Measuring its growth in a
    // child also catches a large table that was allocated, filled and released again.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        // Forty openings in all, each with a separate tag scan, so that even a modest loss per
        // opening adds up.
        for (int i = 0; i < 20; ++i) {
            for (const char* name : {"damaged-header-a.ape", "damaged-header-b.ape"}) {
                ape::CodecError error = 0;
                ape::ApeSource source(&error, U16(RealFixture(name)).c_str(), nullptr);
                ape::TagReader tags(U16(RealFixture(name)).c_str(), true);
            }
        }
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        // The child has to end here, or it would go on running the remaining tests. _exit also
        // skips the exit handlers and buffered output inherited from the parent. The limit of 32 *
        // 1024 kilobytes is 32 MiB.
        _exit(after.ru_maxrss - before.ru_maxrss < 32 * 1024 ? 0 : 1);  // kilobytes
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status means something only after a normal exit. A child killed by a signal fails
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
