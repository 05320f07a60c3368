// The public interface: the real files give the facts their makers recorded and the same PCM
// whether opened by name, from memory or through callbacks (buffered or not); frames report their
// checks, seeks land on their block, link files open their range, and every refusal names its
// cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "quillfen/ape.h"
#include "support/test_files.h"
#include "tests/codec/api/decoder_handle.h"
#include "writer/lib/ape_file_writer.h"
#include "writer/lib/link_file_writer.h"
#include "writer/lib/signal_generator.h"
#include "writer/lib/wav_file.h"

namespace {

using testing_support::Bytes;
using testing_support::RealFixture;
using testing_support::TempDir;

// Everything a decoder delivers, by qape_decode in pieces of `piece` blocks.
Bytes DecodeAll(qape_decoder* decoder, std::int32_t piece = 10000) {
    // Decoding begins at the decoder's current position, not at block 0, so a caller that has just
    // seeked gets the rest of the file from there. The checks here are EXPECT because gtest's
    // ASSERT macros need a function that returns void.
    qape_format format{};
    EXPECT_EQ(qape_get_format(decoder, &format), QAPE_OK);
    Bytes pcm;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(piece) * format.block_align);
    for (;;) {
        // Preset to -1, so a call that fails without storing a count ends the loop instead of
        // running it forever.
        std::int32_t got = -1;
        EXPECT_EQ(qape_decode(decoder, buffer.data(), piece, &got), QAPE_OK);
        if (got <= 0)
            break;
        // `got` counts blocks, not bytes: 10000 blocks of 16-bit stereo, with a block_align of 4,
        // append 40000 bytes.
        pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + got * format.block_align);
    }
    return pcm;
}

// A reader over bytes in memory that counts its calls; `failAt` makes reads past that
// position fail.
struct MemoryInput {
    // Borrowed, not owned: the bytes have to outlive this object and the decoder that reads
    // through it.
    const Bytes* bytes = nullptr;
    std::int64_t position = 0;
    // Negative turns the failure off. Read looks at it on each call, so a test can open a decoder
    // first and set or clear it later.
    std::int64_t failAt = -1;
    int seeks = 0;

    static std::int64_t Read(void* context, void* buffer, std::int32_t size) {
        auto* in = static_cast<MemoryInput*>(context);
        // The end of the requested range counts, not what would be delivered: with failAt 5000, a
        // read of 600 bytes at 4500 fails although 500 bytes lie before the limit. Nothing is
        // copied and the position stays.
        if (in->failAt >= 0 && in->position + size > in->failAt)
            return -1;
        const auto total = static_cast<std::int64_t>(in->bytes->size());
        // Deliver at most 1000 bytes per call, as a pipe or a socket may.
        const std::int64_t n =
            std::max<std::int64_t>(0, std::min<std::int64_t>({size, 1000, total - in->position}));
        // At or past the end n is 0, which tells the library that the input is over. Near the end
        // it is what remains: in 85212 bytes, a read of 4096 at 85000 gives 212.
        std::memcpy(buffer, in->bytes->data() + in->position, static_cast<std::size_t>(n));
        in->position += n;
        return n;
    }
    static int Seek(void* context, std::int64_t position) {
        auto* in = static_cast<MemoryInput*>(context);
        ++in->seeks;
        // Refused before the position changes. A position past the end is accepted, and the next
        // read there delivers 0 bytes.
        if (position < 0)
            return -1;
        in->position = position;
        return 0;
    }
    static std::int64_t Size(void* context) {
        return static_cast<std::int64_t>(static_cast<MemoryInput*>(context)->bytes->size());
    }
    // The reader carries the address of this object as its context, so the object must neither
    // move nor die while a decoder uses it. The tests declare it before the Handle, which is
    // therefore destroyed first.
    qape_reader reader() { return qape_reader{this, Read, Seek, Size}; }
};

// The real files' facts as FACTS.md records them.
struct RealFile {
    const char* name;
    std::int32_t version, level, channels, bits, rate;
    // The frame count is the total divided by the frame size, rounded up: 156556 / 73728 gives 3,
    // the last frame holding 9100 blocks.
    std::int32_t blocksPerFrame, totalFrames;
    // The length is cut, not rounded: 93624 blocks at 44100 Hz last 2122.99 ms and are recorded as
    // 2122.
    std::int64_t totalBlocks, lengthMs, fileBytes;
};
// The first three rows differ in file size alone, so what is added to the audio must show in
// file_bytes and leave the other facts as they are. The level 5000 row is a file whose single
// frame is also its short last one.
const RealFile kRealFiles[] = {
    {"v3990-l3000-stereo16.ape", 3990, 3000, 2, 16, 44100, 73728, 3, 156556, 3550, 85212},
    {"v3990-l3000-stereo16-apetag-id3v1.ape", 3990, 3000, 2, 16, 44100, 73728, 3, 156556, 3550,
     91591},
    {"v3990-l3000-stereo16-id3v2.ape", 3990, 3000, 2, 16, 44100, 73728, 3, 156556, 3550, 89155},
    {"v3990-l5000-stereo16.ape", 3990, 5000, 2, 16, 44100, 1179648, 1, 93624, 2122, 281744},
    {"v3990-l2000-mono24-48k.ape", 3990, 2000, 1, 24, 48000, 73728, 4, 240000, 5000, 796187},
    {"v3990-l2000-mono8-22k.ape", 3990, 2000, 1, 8, 22050, 73728, 1, 7119, 322, 3185},
};

// The PCM decoded by path is first checked for size and content, then serves as the reference for
// the other ways of opening. The piece sizes differ from one decoder to the next, so the result
// must not depend on how the caller cuts its requests.
TEST(PublicInterface, RealFilesGiveTheirFactsAndTheSamePcmFromPathMemoryAndCallbacks) {
    for (const RealFile& f : kRealFiles) {
        SCOPED_TRACE(f.name);
        const std::string path = RealFixture(f.name);
        Handle byPath;
        char message[256] = "unchanged";
        ASSERT_EQ(qape_open_file(path.c_str(), &byPath.decoder, message, sizeof message), QAPE_OK)
            << message;
        qape_format format{};
        qape_facts facts{};
        ASSERT_EQ(qape_get_format(byPath.decoder, &format), QAPE_OK);
        ASSERT_EQ(qape_get_facts(byPath.decoder, &facts), QAPE_OK);
        EXPECT_EQ(format.sample_rate, f.rate);
        EXPECT_EQ(format.channels, f.channels);
        EXPECT_EQ(format.bits_per_sample, f.bits);
        // Bytes per block over the channels together: 4 for 16-bit stereo, 3 for 24-bit mono, 1
        // for 8-bit mono.
        EXPECT_EQ(format.block_align, f.channels * f.bits / 8);
        EXPECT_EQ(facts.version, f.version);
        EXPECT_EQ(facts.compression_level, f.level);
        EXPECT_EQ(facts.blocks_per_frame, f.blocksPerFrame);
        EXPECT_EQ(facts.total_frames, f.totalFrames);
        EXPECT_EQ(facts.first_block, 0);
        EXPECT_EQ(facts.total_blocks, f.totalBlocks);
        EXPECT_EQ(facts.length_ms, f.lengthMs);
        EXPECT_EQ(facts.file_bytes, f.fileBytes);

        const Bytes fromPath = DecodeAll(byPath.decoder);
        // ASSERT, because the comparison after the seek below computes iterators into this buffer
        // from the block count.
        ASSERT_EQ(fromPath.size(), static_cast<std::size_t>(f.totalBlocks) * format.block_align);
        // Real audio, not silence (8-bit silence is 0x80).
        const std::uint8_t quiet = f.bits == 8 ? 0x80 : 0;
        // One byte that differs from the quiet value is enough to pass; the check catches a decode
        // that yields the right length but nothing else.
        EXPECT_NE(std::count(fromPath.begin(), fromPath.end(), quiet),
                  static_cast<std::ptrdiff_t>(fromPath.size()));

        const Bytes file = testing_support::ReadFileBytes(path);
        MemoryInput input;
        input.bytes = &file;
        const qape_reader reader = input.reader();
        Handle byReader;
        ASSERT_EQ(qape_open_reader(&reader, &byReader.decoder, nullptr, 0), QAPE_OK);
        // 777 does not divide 73728, so in files of several frames some requests straddle a frame
        // boundary: the 95th covers blocks 73038 to 73814. Since Read hands out at most 1000
        // bytes, the library also has to repeat short reads.
        EXPECT_EQ(DecodeAll(byReader.decoder, 777), fromPath);
        // A second input is needed because the first decoder is still open and a MemoryInput has
        // one read position.
        MemoryInput again;
        again.bytes = &file;
        const qape_reader buffered = again.reader();
        Handle byBuffered;
        ASSERT_EQ(qape_open_reader_buffered(&buffered, &byBuffered.decoder, nullptr, 0), QAPE_OK);
        EXPECT_EQ(DecodeAll(byBuffered.decoder, 777), fromPath);
        // Seeks land on their block through the pieces as well.
        ASSERT_EQ(qape_seek(byBuffered.decoder, f.totalBlocks / 2), QAPE_OK);
        const Bytes second = DecodeAll(byBuffered.decoder, 333);
        // The form with both end iterators compares the lengths too, so a decode that stops early
        // fails. The halving comes before the multiplication to keep the offset on a block: 7119
        // blocks give block 3559, the same one the seek was given.
        EXPECT_TRUE(std::equal(second.begin(), second.end(),
                               fromPath.begin() + f.totalBlocks / 2 * format.block_align,
                               fromPath.end()));

        Handle inMemory;
        ASSERT_EQ(qape_open_memory(file.data(), file.size(), &inMemory.decoder, nullptr, 0),
                  QAPE_OK);
        EXPECT_EQ(DecodeAll(inMemory.decoder), fromPath);
    }
}

// A file of the fixture writer with a damaged frame: the frame results say which.
TEST(PublicInterface, FramesReportTheirChecksAndAddUpToTheWholeDecode) {
    // Five full frames of 4096 blocks and a last one of 300, 20780 blocks in all.
    const Bytes pcm = fixture::GeneratePcm(fixture::Signal::Music, 2, 16, 5 * 4096 + 300, 11);
    const fixture::PcmAudio audio = fixture::ParseWav(fixture::BuildWav(2, 16, 44100, pcm));
    // -1 matches no frame index, so that round expects six good frames; the others damage the
    // first, a middle and the short last frame.
    for (const std::int64_t damaged : {-1, 0, 2, 5}) {
        SCOPED_TRACE(damaged);
        fixture::WriterOptions options;
        options.blocksPerFrame = 4096;
        options.damageFrame = damaged;
        const Bytes file = fixture::WriteApe(audio, options);
        Handle h;
        ASSERT_EQ(qape_open_memory(file.data(), file.size(), &h.decoder, nullptr, 0), QAPE_OK);
        // Room for one whole frame of 4-byte blocks, so each call from a frame's start can deliver
        // it complete.
        std::vector<std::uint8_t> buffer(4096 * 4);
        Bytes joined;
        std::vector<qape_frame> frames;
        for (;;) {
            qape_frame frame{};
            const qape_error error =
                qape_decode_frame(h.decoder, buffer.data(), buffer.size(), &frame);
            // Checked before the test for the end, so the closing call, which delivers no blocks,
            // must also return a code that agrees with its ok flag.
            EXPECT_EQ(error, frame.ok ? QAPE_OK : QAPE_ERROR_FRAME);
            if (frame.blocks == 0)
                break;
            frames.push_back(frame);
            // A damaged frame's blocks are appended as well; this keeps frame i at byte i * 16384
            // of the joined data, as in the source audio.
            joined.insert(joined.end(), buffer.begin(), buffer.begin() + frame.blocks * 4);
        }
        ASSERT_EQ(frames.size(), 6u);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].index, static_cast<std::int32_t>(i));
            EXPECT_EQ(frames[i].first_block, static_cast<std::int64_t>(i) * 4096);
            // A damaged frame must still report its full block count, otherwise the frames after
            // it would shift.
            EXPECT_EQ(frames[i].blocks, i == 5 ? 300 : 4096);
            EXPECT_EQ(frames[i].ok, static_cast<std::int64_t>(i) == damaged ? 0 : 1);
        }
        // Every other frame holds the audio written.
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (static_cast<std::int64_t>(i) == damaged)
                continue;
            const std::size_t from = i * 4096 * 4;
            const std::size_t bytes = static_cast<std::size_t>(frames[i].blocks) * 4;
            EXPECT_TRUE(std::equal(joined.begin() + from, joined.begin() + from + bytes,
                                   audio.data.begin() + from))
                << "frame " << i;
        }
        // A buffer smaller than a frame takes the frame in pieces; one smaller than a block
        // takes nothing.
        ASSERT_EQ(qape_seek(h.decoder, 4000), QAPE_OK);
        qape_frame piece{};
        // The result is not compared, since frame 0 is the damaged one in one of the rounds; the
        // index and the block count must hold either way.
        qape_decode_frame(h.decoder, buffer.data(), 500 * 4, &piece);
        EXPECT_EQ(piece.index, 0);
        EXPECT_EQ(piece.blocks, 96);
        // Three bytes cannot hold one 4-byte block.
        EXPECT_EQ(qape_decode_frame(h.decoder, buffer.data(), 3, &piece), QAPE_ERROR_ARGUMENT);
    }
}

TEST(PublicInterface, SeeksLandOnTheirBlock) {
    const std::string path = RealFixture("v3990-l3000-stereo16.ape");
    Handle h;
    ASSERT_EQ(qape_open_file(path.c_str(), &h.decoder, nullptr, 0), QAPE_OK);
    const Bytes whole = DecodeAll(h.decoder);
    // After a full decode the position equals the block count, one past the last block, although a
    // seek to that same number is refused below.
    EXPECT_EQ(qape_position(h.decoder), 156556);
    // The first two blocks, the last of frame 0, the first of frame 1, one inside frame 1 and the
    // last of the file. Reading 50 blocks from 73727 takes one from frame 0 and 49 from frame 1.
    for (const std::int64_t block : {0, 1, 73727, 73728, 100000, 156555}) {
        SCOPED_TRACE(block);
        ASSERT_EQ(qape_seek(h.decoder, block), QAPE_OK);
        EXPECT_EQ(qape_position(h.decoder), block);
        std::uint8_t buffer[4 * 50];
        std::int32_t got = 0;
        ASSERT_EQ(qape_decode(h.decoder, buffer, 50, &got), QAPE_OK);
        // Near the end a decode gives what is left: from block 156555 that is 1 instead of 50.
        const std::int64_t expected = std::min<std::int64_t>(50, 156556 - block);
        ASSERT_EQ(got, expected);
        EXPECT_TRUE(std::equal(buffer, buffer + got * 4, whole.begin() + block * 4));
    }
    // 1 << 40 has only zeros in its low 32 bits, so a position cut to 32 bits would turn into a
    // valid 0 and the refusal would be lost.
    for (const std::int64_t outside : {-1LL, 156556LL, 1LL << 40}) {
        EXPECT_EQ(qape_seek(h.decoder, outside), QAPE_ERROR_ARGUMENT) << outside;
    }
}

TEST(PublicInterface, ALinkFileOpensTheRangeOfItsImage) {
    TempDir dir;
    const std::string image = RealFixture("v3990-l3000-stereo16.ape");
    // The link names its image without a folder, so the image is copied next to the link file,
    // where the name is looked up.
    testing_support::WriteFileBytes(dir.file("image.ape"), testing_support::ReadFileBytes(image));
    testing_support::WriteFileBytes(dir.file("part.apl"),
                                    fixture::BuildLinkFile("image.ape", 70000, 80000));
    Handle whole;
    ASSERT_EQ(qape_open_file(image.c_str(), &whole.decoder, nullptr, 0), QAPE_OK);
    const Bytes all = DecodeAll(whole.decoder);
    Handle part;
    char message[256];
    ASSERT_EQ(qape_open_file(dir.file("part.apl").c_str(), &part.decoder, message, sizeof message),
              QAPE_OK)
        << message;
    qape_facts facts{};
    qape_get_facts(part.decoder, &facts);
    EXPECT_EQ(facts.first_block, 70000);
    // The end block is exclusive: 80000 - 70000 gives 10000.
    EXPECT_EQ(facts.total_blocks, 10000);
    const Bytes range = DecodeAll(part.decoder);
    ASSERT_EQ(range.size(), 10000u * 4);
    EXPECT_TRUE(std::equal(range.begin(), range.end(), all.begin() + 70000 * 4));
    // Its frames are those of the image: the range begins in frame 0 and crosses into 1.
    ASSERT_EQ(qape_seek(part.decoder, 0), QAPE_OK);
    std::vector<std::uint8_t> buffer(73728 * 4);
    qape_frame frame{};
    EXPECT_EQ(qape_decode_frame(part.decoder, buffer.data(), buffer.size(), &frame), QAPE_OK);
    EXPECT_EQ(frame.index, 0);
    // What is left of frame 0 after the range's start: 3728 blocks.
    EXPECT_EQ(frame.blocks, 73728 - 70000);
    EXPECT_EQ(qape_decode_frame(part.decoder, buffer.data(), buffer.size(), &frame), QAPE_OK);
    EXPECT_EQ(frame.index, 1);
    // The index is the image's, but first_block counts within the range: frame 1 starts 3728
    // blocks into it. With the 6272 blocks expected next, the two frames make up the 10000.
    EXPECT_EQ(frame.first_block, 73728 - 70000);
    EXPECT_EQ(frame.blocks, 80000 - 73728);
}

// The image's name in a link file is UTF-8, characters beyond the 16-bit range included.
TEST(PublicInterface, ALinkFileNamesItsImageInUtf8) {
    TempDir dir;
    const Bytes image = testing_support::ReadFileBytes(RealFixture("v3990-l3000-stereo16.ape"));
    Handle whole;
    ASSERT_EQ(qape_open_memory(image.data(), image.size(), &whole.decoder, nullptr, 0), QAPE_OK);
    const Bytes all = DecodeAll(whole.decoder);
    // The first name holds a four-byte sequence, which takes a surrogate pair in UTF-16; the
    // second mixes two-byte and three-byte sequences with a space.
    const char* const names[] = {"img-\xF0\x9F\x98\x80.ape", "Caf\xC3\xA9 \xE6\x9E\x97.ape"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        testing_support::WriteFileBytes(dir.file(name), image);
        // The same link file is rewritten for each name; the decoder of the round before is gone
        // by then, as its Handle ended with the loop body.
        testing_support::WriteFileBytes(dir.file("track.apl"),
                                        fixture::BuildLinkFile(name, 1000, 3000));
        Handle part;
        char message[512] = "";
        ASSERT_EQ(
            qape_open_file(dir.file("track.apl").c_str(), &part.decoder, message, sizeof message),
            QAPE_OK)
            << message;
        const Bytes range = DecodeAll(part.decoder);
        ASSERT_EQ(range.size(), 2000u * 4);
        EXPECT_TRUE(std::equal(range.begin(), range.end(), all.begin() + 1000 * 4));
    }
}

TEST(PublicInterface, EveryRefusalNamesItsCause) {
    TempDir dir;
    testing_support::WriteFileBytes(dir.file("text.ape"), Bytes(500, 'x'));
    testing_support::WriteFileBytes(dir.file("keys.apl"), Bytes(64, 'k'));
    testing_support::WriteFileBytes(dir.file("lost.apl"),
                                    fixture::BuildLinkFile("lost.ape", 0, 10));
    const std::string lostEmoji = "lost-\xF0\x9F\x98\x80.ape";
    testing_support::WriteFileBytes(dir.file("lost-emoji.apl"),
                                    fixture::BuildLinkFile(lostEmoji, 0, 10));
    Bytes v3925 = testing_support::ReadFileBytes(RealFixture("v3900-l4000-header-only.ape"));
    // The version is stored low byte first: 3925 becomes 85 and 15, and 15 * 256 + 85 gives 3925
    // again. The rest of the header stays as it was.
    v3925[4] = 3925 & 0xFF;
    v3925[5] = 3925 >> 8;
    testing_support::WriteFileBytes(dir.file("v3925.ape"), v3925);
    // Taken from the system rather than written out, because the wording differs between
    // platforms.
    const std::string noFile = std::generic_category().message(ENOENT);
    // song.flac is not created, yet a name error is expected rather than an open error: the
    // extension has to be judged before the file is touched.
    const struct {
        std::string path;
        qape_error error;
        std::string inMessage;
    } cases[] = {
        {"", QAPE_ERROR_ARGUMENT, "bad argument"},
        {dir.file("missing.ape"), QAPE_ERROR_OPEN, "cannot be read (" + noFile + ")"},
        {dir.file("text.ape"), QAPE_ERROR_SIGNATURE, "no APE signature"},
        {RealFixture("damaged-header-b.ape"), QAPE_ERROR_HEADER,
         "(a seek table of 445728641 entries"},
        {dir.file("v3925.ape"), QAPE_ERROR_UNSUPPORTED, "(version 3925)"},
        {dir.file("song.flac"), QAPE_ERROR_NAME, ".ape, .mac or .apl"},
        {dir.file("keys.apl"), QAPE_ERROR_LINK, "Image File"},
        {dir.file("lost.apl"), QAPE_ERROR_OPEN,
         "the image " + dir.file("lost.ape") +
             " named by the link file: the file does not "
             "exist or cannot be read (" +
             noFile + ")"},
        {dir.file("lost-emoji.apl"), QAPE_ERROR_OPEN,
         "the image " + dir.file(lostEmoji) + " named"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        qape_decoder* decoder = reinterpret_cast<qape_decoder*>(&dir);  // must become null
        char message[512] = "";
        EXPECT_EQ(qape_open_file(c.path.c_str(), &decoder, message, sizeof message), c.error);
        EXPECT_EQ(decoder, nullptr);
        EXPECT_NE(std::string(message).find(c.inMessage), std::string::npos) << message;
        // The message must contain the general text of its error code besides the detail of the
        // case.
        EXPECT_NE(std::string(message).find(qape_error_text(c.error)), std::string::npos)
            << message;
        // A short message buffer is cut and terminated; none at all is allowed.
        char tiny[6];
        // Filled with a visible character, so that a missing terminator or a short copy shows up.
        // Six bytes leave room for five characters and the null.
        std::memset(tiny, '#', sizeof tiny);
        qape_open_file(c.path.c_str(), &decoder, tiny, sizeof tiny);
        EXPECT_EQ(std::string(tiny), std::string(message).substr(0, 5));
        EXPECT_EQ(qape_open_file(c.path.c_str(), &decoder, nullptr, 0), c.error);
    }

    // Input of the caller's: no size, a read that fails, nothing at all, missing callbacks.
    const Bytes file = testing_support::ReadFileBytes(RealFixture("v3990-l3000-stereo16.ape"));
    MemoryInput input;
    input.bytes = &file;
    qape_reader reader = input.reader();
    // A lambda without captures converts to the plain function pointer the struct needs. Only this
    // copy of the reader changes, so input.reader() below brings the working Size back.
    reader.size = [](void*) -> std::int64_t { return -1; };
    qape_decoder* decoder = nullptr;
    char message[256] = "";
    EXPECT_EQ(qape_open_reader(&reader, &decoder, message, sizeof message), QAPE_ERROR_OPEN);
    EXPECT_NE(std::string(message).find("the reader gives no size"), std::string::npos) << message;
    // With a limit of 0 every read of at least one byte fails, while the size is still given. The
    // open therefore gets past the size check and is refused for the missing signature.
    input.failAt = 0;
    reader = input.reader();
    EXPECT_EQ(qape_open_reader(&reader, &decoder, message, sizeof message), QAPE_ERROR_SIGNATURE);
    // No bytes at all count as an empty input, not as a bad argument, so the signature is what is
    // missing.
    EXPECT_EQ(qape_open_memory(nullptr, 0, &decoder, message, sizeof message),
              QAPE_ERROR_SIGNATURE);
    reader.seek = nullptr;
    EXPECT_EQ(qape_open_reader(&reader, &decoder, message, sizeof message), QAPE_ERROR_ARGUMENT);
    EXPECT_EQ(qape_open_reader(nullptr, &decoder, nullptr, 0), QAPE_ERROR_ARGUMENT);
    EXPECT_EQ(qape_open_memory(file.data(), file.size(), nullptr, nullptr, 0), QAPE_ERROR_ARGUMENT);
    // The refused opens since the declaration must have left no decoder behind.
    EXPECT_EQ(decoder, nullptr);

    // The calls on a decoder refuse null pointers.
    qape_format format{};
    qape_facts facts{};
    // Preset to a value other than 0, so the check below proves that even a refused decode stores
    // a count of 0.
    std::int32_t got = 7;
    EXPECT_EQ(qape_get_format(nullptr, &format), QAPE_ERROR_ARGUMENT);
    EXPECT_EQ(qape_get_facts(nullptr, &facts), QAPE_ERROR_ARGUMENT);
    // The message array merely serves as a valid buffer, leaving the null decoder as the reason
    // for the refusal.
    EXPECT_EQ(qape_decode(nullptr, message, 1, &got), QAPE_ERROR_ARGUMENT);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(qape_seek(nullptr, 0), QAPE_ERROR_ARGUMENT);
    EXPECT_EQ(qape_position(nullptr), -1);
    // Closing null has no result to compare; it just has to return.
    qape_close(nullptr);
}

// Input that fails before the end of the last frame: that frame reports it, none before it
// is touched, and the decoder stays usable.
// Reads past a position fail once the file is open: the frame they meet fails, and with the
// input whole again a seek back decodes it. A buffered reader is read in large pieces, so its
// file is larger than one piece and the failure lies where only decoding reads; its tag,
// behind the audio, was read at opening.
TEST(PublicInterface, InputThatFailsWhileDecodingIsReported) {
    const struct {
        const char* file;
        bool buffered;
        // The last frame's blocks are the total less the full frames before it: 156556 - 2 * 73728
        // = 9100, and 240000 - 3 * 73728 = 18816.
        std::int32_t frames, lastBlocks;
    } cases[] = {
        {"v3990-l3000-stereo16.ape", false, 3, 9100},
        {"v3990-l2000-mono24-48k.ape", false, 4, 240000 - 3 * 73728},
        {"v3990-l2000-mono24-48k.ape", true, 4, 240000 - 3 * 73728},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.buffered ? ", buffered" : ""));
        const Bytes file = testing_support::ReadFileBytes(RealFixture(c.file));
        MemoryInput input;
        input.bytes = &file;
        const qape_reader reader = input.reader();
        Handle h;
        ASSERT_EQ(c.buffered ? qape_open_reader_buffered(&reader, &h.decoder, nullptr, 0)
                             : qape_open_reader(&reader, &h.decoder, nullptr, 0),
                  QAPE_OK);
        qape_tag_info tag{};
        ASSERT_EQ(qape_get_tag_info(h.decoder, &tag), QAPE_OK);
        // The limit lies 100 bytes before the end of what precedes the tag. As Read judges the end
        // of a request, a large read that starts well before this point fails too.
        input.failAt = static_cast<std::int64_t>(file.size()) - tag.bytes - 100;
        std::vector<std::uint8_t> buffer(73728 * 4);
        std::vector<qape_frame> frames;
        std::vector<qape_error> errors;
        for (;;) {
            qape_frame frame{};
            // Errors are stored for the closing call as well, so this list ends up one longer than
            // `frames`, but equal indexes still belong to the same call.
            errors.push_back(qape_decode_frame(h.decoder, buffer.data(), buffer.size(), &frame));
            if (frame.blocks == 0)
                break;
            frames.push_back(frame);
        }
        const auto last = static_cast<std::size_t>(c.frames - 1);
        // A frame that cannot be read must still report its blocks; a count of 0 would end the
        // loop one frame early.
        ASSERT_EQ(frames.size(), last + 1);
        EXPECT_EQ(frames[last].ok, 0);
        // Both codes are accepted: the failure may surface as a damaged frame or as a failed read.
        EXPECT_TRUE(errors[last] == QAPE_ERROR_FRAME || errors[last] == QAPE_ERROR_READ)
            << errors[last];
        input.failAt = -1;
        // The start of the last frame: block 147456 with three frames, 221184 with four. Success
        // here shows that the earlier failure is not kept by the decoder or its buffer.
        ASSERT_EQ(qape_seek(h.decoder, std::int64_t{73728} * c.frames - 73728), QAPE_OK);
        qape_frame again{};
        EXPECT_EQ(qape_decode_frame(h.decoder, buffer.data(), buffer.size(), &again), QAPE_OK);
        EXPECT_EQ(again.ok, 1);
        EXPECT_EQ(again.blocks, c.lastBlocks);
    }
}

TEST(PublicInterface, EveryErrorHasItsOwnText) {
    std::set<std::string> texts;
    // The loop relies on the codes running without gaps from QAPE_OK up to QAPE_ERROR_COUNT, which
    // is itself not an error code.
    for (int e = QAPE_OK; e < QAPE_ERROR_COUNT; ++e) {
        const std::string text = qape_error_text(static_cast<qape_error>(e));
        EXPECT_FALSE(text.empty()) << e;
        EXPECT_NE(text, "unknown error") << e;
        texts.insert(text);
    }
    // The set drops duplicates, so two codes sharing a text would leave it one short of the count.
    EXPECT_EQ(texts.size(), static_cast<std::size_t>(QAPE_ERROR_COUNT));
    // Values just past the end and below zero must get the fallback text instead of reading
    // outside a table.
    EXPECT_STREQ(qape_error_text(QAPE_ERROR_COUNT), "unknown error");
    EXPECT_STREQ(qape_error_text(static_cast<qape_error>(-3)), "unknown error");
}

// The header's macros and the library's answer are the project's version, which the build
// passes to this test separately.
TEST(PublicInterface, VersionIsTheProjectsVersion) {
    // This asks the library at run time, while the macros below come from the header at compile
    // time; a header and a library of different versions would disagree here.
    EXPECT_STREQ(qape_version(), APE_PROJECT_VERSION);
    EXPECT_STREQ(QAPE_VERSION_STRING, APE_PROJECT_VERSION);
    // The three numbers joined by dots have to give the whole string, as 1, 2 and 3 give "1.2.3",
    // so a project version with a suffix would fail this check.
    EXPECT_EQ(std::to_string(QAPE_VERSION_MAJOR) + "." + std::to_string(QAPE_VERSION_MINOR) + "." +
                  std::to_string(QAPE_VERSION_PATCH),
              APE_PROJECT_VERSION);
}

}  // namespace
