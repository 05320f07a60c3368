// Every way apedec can decode a file gives the same result: each kernel level that --cpu can
// force (a level this processor lacks is skipped, and says so) and each thread count, on the
// real files and on writer files of every level, damaged frames, link-file ranges and a seek
// table that disagrees with the stream included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/cpu/cpu_features.h"
#include "support/run_tool.h"
#include "support/test_files.h"
#include "writer/lib/ape_file_writer.h"
#include "writer/lib/link_file_writer.h"
#include "writer/lib/signal_generator.h"
#include "writer/lib/wav_file.h"

namespace {

// The test support of the tools' tests: files, fixtures and running the tools.
using namespace testing_support;

// A writer file in the current layout whose coding this decoder reads at every version.
Bytes WriterFile(int level, std::int32_t blocks, std::int32_t blocksPerFrame,
                 std::int64_t damageFrame = -1, int version = 3980) {
    const Bytes pcm = fixture::GeneratePcm(fixture::Signal::Music, 2, 16, blocks, level);
    fixture::WriterOptions options;
    options.version = version;
    options.level = level;
    options.blocksPerFrame = blocksPerFrame;
    options.damageFrame = damageFrame;
    return fixture::WriteApe(fixture::ParseWav(fixture::BuildWav(2, 16, 44100, pcm)), options);
}

struct Decoded {
    int status;
    Bytes wav;
    std::string frames;  // verify --frames, when asked for
};

// `cpu` is the kernel level (empty: the best), `threads` the thread count (empty: the
// default); the WAV file goes to `out`. With `frames`, verify --frames runs too.
Decoded Decode(const std::string& file, const std::string& cpu, const std::string& threads,
               const std::string& out, bool frames) {
    std::vector<std::string> decode, verify;
    if (!cpu.empty())
        decode = verify = {"--cpu", cpu};
    decode.insert(decode.end(), {"decode", file, "-o", out, "-f"});
    verify.insert(verify.end(), {"verify", "--frames", file});
    if (!threads.empty()) {
        decode.insert(decode.end(), {"--threads", threads});
        verify.insert(verify.end(), {"--threads", threads});
    }
    const auto d = RunTool("apedec", decode);
    Decoded result{d.status, ReadFileBytes(out), ""};
    if (frames) {
        const auto v = RunTool("apedec", verify);
        EXPECT_EQ(d.status, v.status) << d.err << v.err;
        result.frames = v.out;
    }
    return result;
}

class KernelLevelDecode : public testing::TestWithParam<ape::CpuLevel> {};

TEST_P(KernelLevelDecode, GivesTheBytesOfTheScalarKernels) {
    const ape::CpuLevel level = GetParam();
    if (static_cast<int>(level) > static_cast<int>(ape::DetectedCpuLevel()))
        GTEST_SKIP() << "this processor has no " << ape::CpuLevelName(level) << " (it has "
                     << ape::CpuLevelName(ape::DetectedCpuLevel()) << "): not run";
    TempDir dir;
    std::vector<std::string> files = {RealFixture("v3990-l5000-stereo16.ape"),
                                      RealFixture("v3990-l2000-mono24-48k.ape")};
    // Every level's filters under both adaptation rules (3950 adapts by the older one below
    // level 5000), and a damaged frame.
    for (const int version : {3950, 3980}) {
        for (const int compression : {2000, 3000, 4000, 5000}) {
            files.push_back(dir.file("w" + std::to_string(version) + "-" +
                                     std::to_string(compression) + ".ape"));
            // The old layout of 3950 fixes the frame length: one frame here.
            WriteFileBytes(files.back(),
                           version == 3950
                               ? WriterFile(compression, 5000, 0, -1, version)
                               : WriterFile(compression, 5000, 2048, compression == 4000 ? 1 : -1));
        }
    }
    // The long filters of legacy level 4000 (128 taps at 3800, 256 from 3830) run on the
    // same kernel.
    for (const int version : {3800, 3830}) {
        files.push_back(dir.file("w" + std::to_string(version) + "-4000.ape"));
        WriteFileBytes(files.back(), WriterFile(4000, 5000, 0, -1, version));
    }
    for (const std::string& file : files) {
        const Decoded reference = Decode(file, "scalar", "", dir.file("scalar.wav"), false);
        EXPECT_EQ(reference.status, file.find("w3980-4000") != std::string::npos ? 3 : 0) << file;
        const Decoded d = Decode(file, ape::CpuLevelName(level), "", dir.file("level.wav"), false);
        EXPECT_EQ(d.status, reference.status) << file;
        EXPECT_TRUE(d.wav == reference.wav) << file;
    }
}

std::string LevelName(const testing::TestParamInfo<ape::CpuLevel>& info) {
    std::string name = ape::CpuLevelName(info.param);
    for (auto& c : name)
        if (c == '.')
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Levels, KernelLevelDecode,
                         testing::Values(ape::CpuLevel::Sse2, ape::CpuLevel::Sse41,
                                         ape::CpuLevel::Avx2, ape::CpuLevel::Avx512bw),
                         LevelName);

TEST(DecodePaths, TheCpuCommandShowsTheForcedLevel) {
    auto r = RunTool("apedec", {"--cpu", "sse2", "cpu"});
    EXPECT_EQ(r.status, 0);
    const std::string detected =
        std::string("detected: ") + ape::CpuLevelName(ape::DetectedCpuLevel()) + "\n";
    EXPECT_EQ(r.out,
              detected + (ape::DetectedCpuLevel() >= ape::CpuLevel::Sse2 ? "active: sse2\n"
                                                                         : "active: scalar\n"));
    r = RunTool("apedec", {"cpu", "--cpu", "scalar"});
    EXPECT_EQ(r.out, detected + "active: scalar\n");
    r = RunTool("apedec", {"--cpu", "avx3", "cpu"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--cpu takes one of"), std::string::npos);
}

// The seek-table entry of a frame moved by four bytes: a frame reached by seeking fails its
// check there, while a walk from the frame before reads it where that frame ended.
Bytes WithSeekEntryMoved(Bytes file, int frame) {
    auto le32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(file[at]) |
               (static_cast<std::uint32_t>(file[at + 1]) << 8) |
               (static_cast<std::uint32_t>(file[at + 2]) << 16) |
               (static_cast<std::uint32_t>(file[at + 3]) << 24);
    };
    // Current layout: the seek table follows the descriptor and the header, whose sizes the
    // descriptor gives at offsets 8 and 12.
    const std::size_t entry = le32(8) + le32(12) + 4U * static_cast<std::size_t>(frame);
    const std::uint32_t moved = le32(entry) + 4U;
    for (int i = 0; i < 4; ++i) file[entry + i] = static_cast<std::uint8_t>(moved >> (8 * i));
    return file;
}

TEST(DecodePaths, EveryThreadCountGivesTheOneThreadResult) {
    TempDir dir;
    struct Case {
        std::string name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"many.ape", WriterFile(2000, 30000, 2048)});
    cases.push_back({"damaged.ape", WriterFile(3000, 20000, 2048, 4)});
    cases.push_back({"level5000.ape", WriterFile(5000, 20000, 4096)});
    cases.push_back({"moved.ape", WithSeekEntryMoved(WriterFile(2000, 20000, 2048), 3)});
    cases.push_back({"real.ape", ReadFileBytes(RealFixture("v3990-l3000-stereo16.ape"))});
    for (const Case& c : cases) WriteFileBytes(dir.file(c.name), c.bytes);
    // A range that starts and ends inside frames of the damaged file.
    WriteFileBytes(dir.file("range.apl"), fixture::BuildLinkFile("damaged.ape", 1000, 15000));

    std::vector<std::string> files;
    for (const Case& c : cases) files.push_back(dir.file(c.name));
    files.push_back(dir.file("range.apl"));
    for (const std::string& file : files) {
        const Decoded one = Decode(file, "", "1", dir.file("one.wav"), true);
        // Damaged where said; the file with a moved seek-table entry passes, as the walk
        // from frame to frame reads it.
        if (file == dir.file("damaged.ape") || file == dir.file("range.apl"))
            EXPECT_EQ(one.status, 3) << file;
        else
            EXPECT_EQ(one.status, 0) << file << one.frames;
        for (const char* threads : {"3", "8"}) {
            const Decoded many = Decode(file, "", threads, dir.file("many.wav"), true);
            EXPECT_EQ(many.status, one.status) << file << " on " << threads;
            EXPECT_TRUE(many.wav == one.wav) << file << " on " << threads;
            EXPECT_EQ(many.frames, one.frames) << file << " on " << threads;
        }
    }
}

TEST(DecodePaths, ThreadCountsOutsideTheRangeAreRefused) {
    for (const char* bad : {"0", "-1", "257", "x", ""}) {
        const auto r = RunTool("apedec", {"verify", "--threads", bad, "f.ape"});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("--threads takes a count from 1 to 256"), std::string::npos) << bad;
    }
}

}  // namespace
