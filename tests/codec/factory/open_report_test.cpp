// Why a file cannot be opened: every refusal of the factory names its kind and what exactly
// is wrong, a link file names its image, and the status codes stay those the callers know.
#include "codec/open_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "codec/factory/decoder_factory.h"
#include "support/test_files.h"
#include "writer/lib/ape_file_writer.h"
#include "writer/lib/link_file_writer.h"
#include "writer/lib/signal_generator.h"
#include "writer/lib/wav_file.h"

namespace {

using ape::OpenProblem;
using testing_support::Bytes;
using testing_support::TempDir;
using testing_support::U16;

// A small current-format file: descriptor first, its header right behind it.
Bytes SmallFile() {
    // 5000 blocks at 4096 per frame give two frames, the last with 904 blocks.
    const Bytes pcm = fixture::GeneratePcm(fixture::Signal::Music, 2, 16, 5000, 3);
    const fixture::PcmAudio audio = fixture::ParseWav(fixture::BuildWav(2, 16, 44100, pcm));
    fixture::WriterOptions options;
    options.blocksPerFrame = 4096;
    return fixture::WriteApe(audio, options);
}

// Patches a little-endian field of the header behind the 52-byte descriptor.
Bytes WithHeaderField(std::size_t offset, std::size_t width, std::uint32_t value) {
    // Starts from a newly built valid file each time, so the patched field is the only thing that
    // can cause a refusal.
    Bytes file = SmallFile();
    // Writes the lowest byte first: 6000 with a width of 2 becomes 0x70, then 0x17. The width must
    // not exceed 4, because shifting a 32-bit value by 32 or more is undefined.
    for (std::size_t i = 0; i < width; ++i)
        file[52 + offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return file;
}

// The real 3900 header-only file with another version in its old-layout header.
Bytes RealWithVersion(std::uint16_t version) {
    Bytes file =
        testing_support::ReadFileBytes(testing_support::RealFixture("v3900-l4000-header-only.ape"));
    // 3895 is 15 * 256 + 55, so the bytes at 4 and 5 become 55 and 15.
    file[4] = static_cast<std::uint8_t>(version & 0xFF);
    file[5] = static_cast<std::uint8_t>(version >> 8);
    return file;
}

std::string SystemText(int code) {
    // The expected text is taken from the system, since the wording for an error number differs
    // between platforms.
    return std::generic_category().message(code);
}

TEST(OpenReport, EveryRefusalSaysWhatIsWrong) {
    TempDir dir;
    // The name has an accepted extension, so the refusal has to come from opening the folder, not
    // from its name.
    std::filesystem::create_directory(dir.file("folder.ape"));
    testing_support::WriteFileBytes(dir.file("text.ape"), Bytes(300, 'x'));
    testing_support::WriteFileBytes(dir.file("good.ape"), SmallFile());
    // Writes the link file and returns its path, so that a row of the table can create its own
    // input. The range 0 to 100 is valid in itself and is not what gets refused.
    const auto link = [&](const std::string& name, const std::string& image) {
        testing_support::WriteFileBytes(dir.file(name), fixture::BuildLinkFile(image, 0, 100));
        return dir.file(name);
    };
    const auto file = [&](const std::string& name, const Bytes& bytes) {
        testing_support::WriteFileBytes(dir.file(name), bytes);
        return dir.file(name);
    };
    // The rows write their files while the table is being built, and the loop opens them
    // afterwards. Some links rely on files made elsewhere: c.apl points to the three.ape of an
    // earlier row, b.apl to the text.ape written above.
    const struct Case {
        const char* what;
        std::string path;
        ape::CodecError code;
        OpenProblem problem;
        std::string detail;     // empty: no detail expected
        std::string linkImage;  // empty: not a link file's image
    } cases[] = {
        {"empty name", "", 5000, OpenProblem::NoName, "", ""},
        {"other extension", dir.file("song.wav"), 1002, OpenProblem::UnhandledName, "", ""},
        {"missing", dir.file("missing.ape"), 1002, OpenProblem::CannotOpen, SystemText(ENOENT), ""},
        {"folder", dir.file("folder.ape"), 1002, OpenProblem::CannotOpen, SystemText(EISDIR), ""},
        {"text", dir.file("text.ape"), 1002, OpenProblem::NoSignature, "", ""},
        {"three channels", file("three.ape", WithHeaderField(18, 2, 3)), -1,
         OpenProblem::Unsupported, "3 channels", ""},
        {"12 bits", file("bits.ape", WithHeaderField(16, 2, 12)), -1, OpenProblem::Unsupported,
         "12 bits per sample", ""},
        {"sample rate 0", file("rate.ape", WithHeaderField(20, 4, 0)), -1,
         OpenProblem::ImpossibleField, "a sample rate of 0", ""},
        {"level 6000", file("level.ape", WithHeaderField(0, 2, 6000)), -1, OpenProblem::Unsupported,
         "compression level 6000 in version 3990", ""},
        {"last frame too long", file("last.ape", WithHeaderField(8, 4, 5000)), -1,
         OpenProblem::ImpossibleField, "5000 blocks in the last frame, of 4096 per frame", ""},
        {"version 3925", file("v3925.ape", RealWithVersion(3925)), -1, OpenProblem::Unsupported,
         "version 3925", ""},
        {"version 3895", file("v3895.ape", RealWithVersion(3895)), -1, OpenProblem::Unsupported,
         "version 3895", ""},
        {"link without keys", file("keys.apl", Bytes(40, 'k')), 1002, OpenProblem::BadLinkFile,
         "its first 1,023 bytes lack the marker or one of the keys Image File, Start Block and "
         "Finish Block",
         ""},
        {"missing link", dir.file("gone.apl"), 1002, OpenProblem::CannotOpen, SystemText(ENOENT),
         ""},
        {"link to a missing image", link("a.apl", "nothing.ape"), 1002, OpenProblem::CannotOpen,
         SystemText(ENOENT), dir.file("nothing.ape")},
        {"link to a text image", link("b.apl", "text.ape"), 1002, OpenProblem::NoSignature, "",
         dir.file("text.ape")},
        {"link to a refused image", link("c.apl", "three.ape"), -1, OpenProblem::Unsupported,
         "3 channels", dir.file("three.ape")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No row expects 7, so a code that was never written is noticed.
        ape::CodecError code = 7;
        // A report keeps the first cause it is given, so each case needs a new one; a shared
        // report would go on showing the first row's problem.
        ape::OpenReport report;
        const std::u16string name = U16(c.path);
        // FileStreams() opens real files; it is passed here because the report comes after the
        // opener in the argument list.
        std::unique_ptr<ape::Decoder> decoder(
            ape::OpenDecoder(name.c_str(), &code, ape::FileStreams(), &report));
        EXPECT_FALSE(decoder);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(report.problem, c.problem);
        EXPECT_EQ(report.detail, c.detail);
        // For a link this is the full path of the image, not the bare name written in the link
        // file. It stays empty when the link file itself is at fault, as with keys.apl and
        // gone.apl.
        EXPECT_EQ(report.linkImage, c.linkImage);
        // The sentence carries all of it.
        const std::string text = ape::DescribeReport(report);
        EXPECT_NE(text.find(ape::DescribeProblem(c.problem)), std::string::npos) << text;
        // Searching for an empty string succeeds at position 0, so rows without a detail pass here
        // and depend on the exact comparison above. The same holds for the image name below.
        EXPECT_NE(text.find(c.detail), std::string::npos) << text;
        EXPECT_NE(text.find(c.linkImage), std::string::npos) << text;
    }
    // A file that opens leaves the report empty.
    ape::OpenReport report;
    // The error pointer is null here, so the report has to work without it.
    std::unique_ptr<ape::Decoder> decoder(
        ape::OpenDecoder(U16(dir.file("good.ape")).c_str(), nullptr, ape::FileStreams(), &report));
    EXPECT_TRUE(decoder);
    EXPECT_EQ(report.problem, OpenProblem::None);
    // With nothing noted the sentence is the bare text for None, with no detail added in
    // parentheses.
    EXPECT_EQ(ape::DescribeReport(report), ape::DescribeProblem(OpenProblem::None));
}

TEST(OpenReport, TheFirstCauseNotedIsKept) {
    ape::OpenReport report;
    report.note(OpenProblem::CannotOpen, "first");
    // The later note has both another problem and another detail, so the checks show that neither
    // of the two is replaced.
    report.note(OpenProblem::Failed, "second");
    EXPECT_EQ(report.problem, OpenProblem::CannotOpen);
    EXPECT_EQ(report.detail, "first");
    // Fixes the form of the sentence: the text of the problem, a space, then the detail in
    // parentheses.
    EXPECT_EQ(ape::DescribeReport(report),
              std::string(ape::DescribeProblem(OpenProblem::CannotOpen)) + " (first)");
}

}  // namespace
