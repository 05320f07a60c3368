// The decoder factory: extensions, the codes of every refusal, link files opening the block
// range of their image (and where it starts) with the link's own tag reader, and
// CreateDecoder's ownership rules.
#include "codec/factory/decoder_factory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codec/container/ape_source.h"
#include "codec/container/tag_reader.h"
#include "codec/decode/frame_decoder.h"
#include "codec/io/memory_stream.h"
#include "codec/io/stream_opener.h"
#include "codec/legacy/legacy_decoder.h"
#include "support/test_files.h"
#include "writer/lib/ape_file_writer.h"
#include "writer/lib/link_file_writer.h"
#include "writer/lib/signal_generator.h"
#include "writer/lib/tag_writer.h"
#include "writer/lib/wav_file.h"

namespace {

using ape::CodecError;
using testing_support::Bytes;
using testing_support::TempDir;
using testing_support::U16;

// This comes to 12,988 blocks. With the 4096 blocks per frame set in TheImage, that makes three
// full frames and a short last one of 700.
constexpr std::int32_t kBlocks = 3 * 4096 + 700;

// A small current-format file from the fixture writer, and the PCM it holds.
struct Image {
    Bytes file;
    Bytes pcm;
};
// The image is built on the first call and kept for the rest of the run, so every test reads the
// same bytes. It is handed out as const: a test that wants to patch or extend the file takes a
// copy first.
const Image& TheImage() {
    static const Image image = [] {
        const Bytes pcm = fixture::GeneratePcm(fixture::Signal::Music, 2, 16, kBlocks, 5);
        const fixture::PcmAudio audio = fixture::ParseWav(fixture::BuildWav(2, 16, 44100, pcm));
        fixture::WriterOptions options;
        options.blocksPerFrame = 4096;
        // The PCM kept for comparison is what ParseWav returned, which is also what WriteApe was
        // given.
        return Image{fixture::WriteApe(audio, options), audio.data};
    }();
    return image;
}

// Takes ownership of the raw pointer the factory returns, so a test frees its decoder by leaving
// the scope. The temporary UTF-16 string lives until the call has returned.
std::unique_ptr<ape::Decoder> Open(const std::string& path, CodecError* error) {
    return std::unique_ptr<ape::Decoder>(ape::OpenDecoder(U16(path).c_str(), error));
}

Bytes DecodeAll(ape::Decoder& decoder) {
    const auto blocks = static_cast<std::int32_t>(decoder.Query(ape::DecodeTotalBlocks));
    // A block is 4 bytes here, two channels of 16 bits, so this helper fits only decoders of that
    // format. For a link file the query gives the length of the range: 8000 blocks need 32,000
    // bytes.
    Bytes out(static_cast<std::size_t>(blocks) * 4);
    std::int32_t got = 0;
    EXPECT_EQ(decoder.DecodeBlocks(out.data(), blocks, &got), 0);
    EXPECT_EQ(got, blocks);
    return out;
}

TEST(DecoderFactory, ChoosesByExtension) {
    TempDir dir;
    testing_support::WriteFileBytes(dir.file("song.ape"), TheImage().file);
    struct Case {
        std::string name;
        CodecError code;
    };
    // All names get the same valid image bytes, so a different result can come only from the name.
    // Upper and lower case are equal, only the last extension counts, and a name that is nothing
    // but the extension is accepted.
    const Case cases[] = {
        {"a.ApE", 0},          {"b.MAC", 0},    {"c.mac", 0},    {"d.ape.bak", 1002},
        {"noextension", 1002}, {"e.wav", 1002}, {"f.apl", 1002},  // not a link file
        {".ape", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::WriteFileBytes(dir.file(c.name), TheImage().file);
        // No case expects -7, so a call that leaves the code unwritten fails the check below.
        CodecError code = -7;
        auto decoder = Open(dir.file(c.name), &code);
        EXPECT_EQ(code, c.code);
        // Pointer and code have to agree: a decoder comes with 0, and a refusal comes with null.
        EXPECT_EQ(decoder != nullptr, c.code == 0);
    }
    // A dot only in a folder's name is no extension.
    std::filesystem::create_directory(dir.file("music.ape"));
    // The file itself is called "track"; a search for the last dot over the whole path would
    // wrongly find the one in "music.ape".
    testing_support::WriteFileBytes(dir.file("music.ape") + "/track", TheImage().file);
    CodecError code = -7;
    EXPECT_FALSE(Open(dir.file("music.ape") + "/track", &code));
    EXPECT_EQ(code, 1002);
}

TEST(DecoderFactory, RefusalsAndTheirCodes) {
    TempDir dir;
    CodecError code = -7;
    EXPECT_EQ(ape::OpenDecoder(nullptr, &code), nullptr);
    EXPECT_EQ(code, 5000);
    // Set back so that the 5000 expected next cannot be left over from the call before.
    code = -7;
    EXPECT_EQ(ape::OpenDecoder(u"", &code), nullptr);
    EXPECT_EQ(code, 5000);
    // With no path and no error pointer the refusal can be seen only in the returned null.
    EXPECT_EQ(ape::OpenDecoder(nullptr, nullptr), nullptr);

    EXPECT_FALSE(Open(dir.file("missing.ape"), &code));
    EXPECT_EQ(code, 1002);
    // The extension is accepted here, so this refusal comes from the contents.
    testing_support::WriteFileBytes(dir.file("text.ape"), Bytes(200, 'x'));
    EXPECT_FALSE(Open(dir.file("text.ape"), &code));
    EXPECT_EQ(code, 1002);
    // Versions 3921 to 3929: above the legacy decoder's, below the current decoder's.
    Bytes between =
        testing_support::ReadFileBytes(testing_support::RealFixture("v3900-l4000-header-only.ape"));
    // The version is stored low byte first at offset 4: 3925 is 15 * 256 + 85, so 85 goes here and
    // 15 into the next byte.
    between[4] = 3925 & 0xFF;
    between[5] = 3925 >> 8;
    testing_support::WriteFileBytes(dir.file("v3925.ape"), between);
    EXPECT_FALSE(Open(dir.file("v3925.ape"), &code));
    EXPECT_EQ(code, ape::ErrorGeneral);
    // A format the decoder refuses (three channels).
    Bytes three = TheImage().file;
    // The header follows the 52-byte descriptor and has its channel count at offset 18, which is
    // byte 70 of the file. Changing the low byte from 2 to 3 is enough, since the high byte is 0.
    // The shared image keeps its two channels because `three` is a copy.
    three[52 + 18] = 3;
    testing_support::WriteFileBytes(dir.file("three.ape"), three);
    EXPECT_FALSE(Open(dir.file("three.ape"), &code));
    EXPECT_EQ(code, ape::ErrorGeneral);
    // The null error pointer is allowed everywhere.
    EXPECT_EQ(ape::OpenDecoder(U16(dir.file("three.ape")).c_str(), nullptr), nullptr);
    // Opening with success must also work without an error pointer, not just a refusal.
    std::unique_ptr<ape::Decoder> fine(ape::OpenDecoder(
        U16(testing_support::RealFixture("v3990-l3000-stereo16.ape")).c_str(), nullptr));
    EXPECT_TRUE(fine);
}

// The real 3900 file's header with its version changed (to versions that keep its layout,
// which has no seek bits): the version alone picks the decoder.
TEST(DecoderFactory, TheVersionPicksTheDecoder) {
    enum class Expect { Legacy, Current, Refused };
    // The versions stand in pairs on both sides of each limit: 3890 and 3891, 3899 and 3900, 3920
    // and 3921, 3929 and 3930. Moving a limit by one in the factory makes a row fail.
    const struct {
        std::uint16_t version;
        Expect expect;
    } cases[] = {
        {3801, Expect::Legacy},  {3890, Expect::Legacy},  {3891, Expect::Refused},
        {3899, Expect::Refused}, {3900, Expect::Legacy},  {3920, Expect::Legacy},
        {3921, Expect::Refused}, {3929, Expect::Refused}, {3930, Expect::Current},
    };
    const Bytes original =
        testing_support::ReadFileBytes(testing_support::RealFixture("v3900-l4000-header-only.ape"));
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Bytes file = original;
        // For 3891, which is 15 * 256 + 51, the two bytes become 51 and 15; the rest of the file
        // stays the same in every case.
        file[4] = static_cast<std::uint8_t>(c.version & 0xFF);
        file[5] = static_cast<std::uint8_t>(c.version >> 8);
        const std::string path = dir.file(std::to_string(c.version) + ".ape");
        testing_support::WriteFileBytes(path, file);
        CodecError code = -7;
        const std::unique_ptr<ape::Decoder> decoder = Open(path, &code);
        if (c.expect == Expect::Refused) {
            EXPECT_FALSE(decoder);
            EXPECT_EQ(code, ape::ErrorGeneral);
            // A refused version leaves no decoder to ask, so the checks below are skipped.
            continue;
        }
        ASSERT_TRUE(decoder);
        EXPECT_EQ(code, 0);
        // The factory returns the base type, so the casts find out the real one. Both are compared
        // with the expectation, so each row also shows that the other class was not chosen.
        EXPECT_EQ(dynamic_cast<ape::LegacyDecoder*>(decoder.get()) != nullptr,
                  c.expect == Expect::Legacy);
        EXPECT_EQ(dynamic_cast<ape::FrameDecoder*>(decoder.get()) != nullptr,
                  c.expect == Expect::Current);
        EXPECT_EQ(decoder->Query(ape::Version), c.version);
    }
}

TEST(DecoderFactory, ALinkFileOpensTheRangeOfItsImage) {
    TempDir dir;
    testing_support::WriteFileBytes(dir.file("image.ape"), TheImage().file);
    // The first pair is what the link file says, the second what the decoder should make of it.
    // The finish is exclusive, so 1000 to 9000 gives 8000 blocks.
    struct Case {
        std::int64_t start, finish;  // as written in the link file
        std::int32_t first, blocks;
    };
    // Bounds outside the image are pulled back to it: -20 becomes 0 and leaves 5 blocks, and 99999
    // becomes 12,988, which leaves 988 blocks after 12000. The first case begins in the first
    // frame and ends in the third.
    const Case cases[] = {
        {1000, 9000, 1000, 8000},  // starts and ends inside frames
        {4096, 8192, 4096, 4096},  // whole frames
        {-20, 5, 0, 5},            // clamped
        {12000, 99999, 12000, kBlocks - 12000},
        {0, kBlocks, 0, kBlocks},  // the whole image: no range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.finish));
        // The link names its image without a folder, so the image is found beside the link file.
        // Each case overwrites the same link file; the decoder of the case before is already gone
        // by then.
        testing_support::WriteFileBytes(dir.file("track.apl"),
                                        fixture::BuildLinkFile("image.ape", c.start, c.finish));
        CodecError code = -7;
        auto decoder = Open(dir.file("track.apl"), &code);
        ASSERT_EQ(code, 0);
        ASSERT_TRUE(decoder);
        // The two queries differ on a range: this one counts the blocks to be decoded, the next
        // one those of the whole image.
        EXPECT_EQ(decoder->Query(ape::DecodeTotalBlocks), c.blocks);
        EXPECT_EQ(decoder->Query(ape::TotalBlocks), kBlocks);
        EXPECT_EQ(decoder->decoderFacts().rangeStart, c.first);
        EXPECT_EQ(decoder->decoderFacts().rangeBlocks, c.blocks);
        EXPECT_EQ(decoder->decoderFacts().file.totalBlocks, kBlocks);
        const Bytes pcm = DecodeAll(*decoder);
        // Block numbers become byte offsets by the factor 4, so blocks 1000 to 9000 are bytes 4000
        // to 36,000 of the PCM.
        EXPECT_TRUE(pcm == Bytes(TheImage().pcm.begin() + c.first * 4,
                                 TheImage().pcm.begin() + (c.first + c.blocks) * 4));
        const bool range = c.blocks != kBlocks;
        // Opened by its own name, the image still gives all its blocks, whatever range a link file
        // has just used.
        auto whole = Open(dir.file("image.ape"), &code);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->decoderFacts().rangeStart, 0);
        EXPECT_EQ(whole->decoderFacts().rangeBlocks, kBlocks);
        // A range reports a plain 44-byte WAV header and no trailing bytes. The case that covers
        // the whole image is left out of this check.
        if (range) {
            EXPECT_EQ(decoder->Query(ape::WavHeaderBytes), 44);
            EXPECT_EQ(decoder->Query(ape::WavTrailingBytes), 0);
        }
    }
}

TEST(DecoderFactory, TheLinkFilesOwnTagReaderAnswers) {
    TempDir dir;
    Bytes image = TheImage().file;
    // Image and link both get a Title with different text, so the value read back tells which
    // file's tag was used.
    const Bytes imageTag = fixture::BuildApeTag({{"Title", "Whole image"}});
    image.insert(image.end(), imageTag.begin(), imageTag.end());
    testing_support::WriteFileBytes(dir.file("image.ape"), image);
    Bytes link = fixture::BuildLinkFile("image.ape", 100, 5000);
    const Bytes linkTag = fixture::BuildApeTag({{"Title", "Track one"}});
    link.insert(link.end(), linkTag.begin(), linkTag.end());
    testing_support::WriteFileBytes(dir.file("one.apl"), link);

    CodecError code = -7;
    auto decoder = Open(dir.file("one.apl"), &code);
    ASSERT_TRUE(decoder);
    // The query returns the pointer as an integer, hence the cast. The test does not delete the
    // reader and uses it only while the decoder lives.
    auto* tags = reinterpret_cast<ape::TagReader*>(decoder->Query(ape::TagReaderPtr));
    ASSERT_NE(tags, nullptr);
    // A negative index would mean that the field was not found, so it is checked before it is
    // used.
    const std::int32_t index = tags->IndexOfField(u"Title");
    ASSERT_GE(index, 0);
    const ape::TagField* field = tags->Field(index);
    ASSERT_NE(field, nullptr);
    // The text is built from pointer and length and does not rely on a terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(field->value.get()),
                          static_cast<std::size_t>(field->valueLength)),
              "Track one");
    EXPECT_EQ(tags->TagSize(), static_cast<std::int32_t>(linkTag.size()));
}

// Files by name from memory; it records every name it is asked for.
class MemoryFiles final : public ape::StreamOpener {
public:
    // Searched from the front by exact name; with a duplicate name the first entry wins.
    std::vector<std::pair<std::u16string, Bytes>> files;
    std::vector<std::u16string> asked;

    ape::ByteStream* OpenStream(const char16_t* path) override {
        // Noted before the search, so names that are not found are recorded too.
        asked.emplace_back(path);
        for (const auto& file : files)
            if (file.first == path)
                return new ape::MemoryStream(file.second.data(), file.second.size());
        // Null tells the factory that the file cannot be opened, which the test below sees as code
        // 1002.
        return nullptr;
    }
};

TEST(DecoderFactory, EveryFileIsOpenedThroughTheOpener) {
    MemoryFiles memory;
    Bytes link = fixture::BuildLinkFile("image.ape", 100, 5000);
    const Bytes linkTag = fixture::BuildApeTag({{"Title", "Track one"}});
    link.insert(link.end(), linkTag.begin(), linkTag.end());
    memory.files = {{u"/mem/track.apl", link}, {u"/mem/image.ape", TheImage().file}};

    CodecError code = -7;
    // `memory` is declared before the decoder and so is destroyed after it, which keeps the stored
    // bytes in place while the decoder exists.
    std::unique_ptr<ape::Decoder> decoder(ape::OpenDecoder(u"/mem/track.apl", &code, memory));
    ASSERT_TRUE(decoder);
    EXPECT_EQ(code, 0);
    // The link file is read for its keys and for its tag; then its image is opened.
    EXPECT_EQ(memory.asked, (std::vector<std::u16string>{u"/mem/track.apl", u"/mem/track.apl",
                                                         u"/mem/image.ape"}));
    EXPECT_TRUE(DecodeAll(*decoder) ==
                Bytes(TheImage().pcm.begin() + 100 * 4, TheImage().pcm.begin() + 5000 * 4));
    auto* tags = reinterpret_cast<ape::TagReader*>(decoder->Query(ape::TagReaderPtr));
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(tags->TagSize(), static_cast<std::int32_t>(linkTag.size()));

    // Emptied so that the next check sees only the names asked for from here on. An image opened
    // directly is asked for once.
    memory.asked.clear();
    decoder.reset(ape::OpenDecoder(u"/mem/image.ape", &code, memory));
    EXPECT_TRUE(decoder);
    EXPECT_EQ(memory.asked, std::vector<std::u16string>{u"/mem/image.ape"});
    // Names the opener does not know are files that cannot be opened.
    EXPECT_FALSE(ape::OpenDecoder(u"/elsewhere/image.ape", &code, memory));
    EXPECT_EQ(code, 1002);
    // The link file can still be found, but the image it names now has another name, so the
    // failure comes from the second file.
    memory.files[1].first = u"/mem/other.ape";
    EXPECT_FALSE(ape::OpenDecoder(u"/mem/track.apl", &code, memory));
    EXPECT_EQ(code, 1002);
}

TEST(DecoderFactory, ALinkFileThatCannotBeUsed) {
    TempDir dir;
    CodecError code = -7;
    // The link file is well formed; only its image is missing. The three failures in this test
    // have different causes but share code 1002.
    testing_support::WriteFileBytes(dir.file("missing-image.apl"),
                                    fixture::BuildLinkFile("nothing.ape", 0, 10));
    EXPECT_FALSE(Open(dir.file("missing-image.apl"), &code));
    EXPECT_EQ(code, 1002);
    testing_support::WriteFileBytes(dir.file("plain.apl"), Bytes{'h', 'i'});
    EXPECT_FALSE(Open(dir.file("plain.apl"), &code));
    EXPECT_EQ(code, 1002);
    EXPECT_FALSE(Open(dir.file("absent.apl"), &code));
    EXPECT_EQ(code, 1002);
}

TEST(DecoderFactory, CreateDecoderOwnsTheSourceInEveryCase) {
    const std::u16string path = U16(testing_support::RealFixture("v3990-l3000-stereo16.ape"));
    CodecError code = 0;
    EXPECT_EQ(ape::CreateDecoder(nullptr, -1, -1, &code), nullptr);

    // A source that failed is destroyed and its code kept (the sanitizers watch the leak).
    code = 0;
    // The constructor reports failure through `code`, and the object exists all the same, so
    // somebody has to delete it. CreateDecoder does that, and the pointer must not be used after
    // the call.
    auto* failed = new ape::ApeSource(&code, u"/nonexistent/x.ape", nullptr);
    ASSERT_EQ(code, 1002);
    EXPECT_EQ(ape::CreateDecoder(failed, -1, -1, &code), nullptr);
    EXPECT_EQ(code, 1002);

    // A source of a version the decoder refuses is destroyed with it.
    TempDir dir;
    Bytes between =
        testing_support::ReadFileBytes(testing_support::RealFixture("v3900-l4000-header-only.ape"));
    between[4] = 3921 & 0xFF;
    between[5] = 3921 >> 8;
    testing_support::WriteFileBytes(dir.file("v3921.ape"), between);
    code = 0;
    auto* refused = new ape::ApeSource(&code, U16(dir.file("v3921.ape")).c_str(), nullptr);
    // The source itself accepts version 3921; the refusal comes only from CreateDecoder.
    ASSERT_EQ(code, 0);
    EXPECT_EQ(ape::CreateDecoder(refused, -1, -1, &code), nullptr);
    EXPECT_EQ(code, ape::ErrorGeneral);

    code = 0;
    auto* good = new ape::ApeSource(&code, path.c_str(), nullptr);
    ASSERT_EQ(code, 0);
    // The range is given as start and exclusive finish, so 10 to 20 leaves 10 blocks. From here on
    // the test frees only the decoder, and the source goes with it.
    std::unique_ptr<ape::Decoder> decoder(ape::CreateDecoder(good, 10, 20, &code));
    ASSERT_TRUE(decoder);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(decoder->Query(ape::DecodeTotalBlocks), 10);
}

}  // namespace
