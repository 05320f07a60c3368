// FrameDecoder: whole decodes with every frame checked, damaged frames, failed blocks,
// special frames, seeking, block ranges with their queries, and the files it refuses. The
// files are made at test time by the fixture writer (and changed in place where a test needs
// damage); the real files made by other software are opened for what they can show.
#include "codec/decode/frame_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/container/ape_source.h"
#include "support/test_files.h"
#include "writer/lib/ape_file_writer.h"
#include "writer/lib/signal_generator.h"
#include "writer/lib/wav_file.h"

namespace {

using ape::CodecError;
using ape::FrameDecoder;
using testing_support::Bytes;
using testing_support::RealFixture;
using testing_support::TempDir;
using testing_support::U16;

// The file most tests use: three frames, the last one shorter.
constexpr std::int32_t kBlocksPerFrame = 4096;
constexpr std::int32_t kTotalBlocks = 2 * kBlocksPerFrame + 1000;
constexpr std::int32_t kBlockAlign = 4;

struct Made {
    Bytes file;
    Bytes pcm;  // what the file holds, as the decoder must give it back
};

// A 16-bit stereo file of `blocks` blocks from the fixture writer; `pcm` may be given.
Made MakeFile(std::int64_t blocks = kTotalBlocks, int version = 3990, int level = 2000,
              const Bytes* pcm = nullptr, int bits = 16) {
    const Bytes samples =
        pcm != nullptr ? *pcm : fixture::GeneratePcm(fixture::Signal::Music, 2, bits, blocks, 7);
    const fixture::PcmAudio audio = fixture::ParseWav(fixture::BuildWav(2, bits, 44100, samples));
    fixture::WriterOptions options;
    options.version = version;
    options.level = level;
    options.blocksPerFrame = version >= 3980 ? kBlocksPerFrame : 0;
    return {fixture::WriteApe(audio, options), audio.data};
}

// The file of most tests, made once, in a folder that lives as long as the tests.
const Made& Standard() {
    static const Made made = MakeFile();
    return made;
}
const std::string& StandardPath() {
    static TempDir dir;
    static const std::string path = [] {
        testing_support::WriteFileBytes(dir.file("standard.ape"), Standard().file);
        return dir.file("standard.ape");
    }();
    return path;
}
const Bytes& Reference() {
    return Standard().pcm;
}

std::unique_ptr<FrameDecoder> Open(const std::string& path, std::int32_t start = -1,
                                   std::int32_t finish = -1, CodecError* error = nullptr) {
    CodecError code = 0;
    std::unique_ptr<ape::ApeSource> source(new ape::ApeSource(&code, U16(path).c_str(), nullptr));
    if (code != 0) {
        if (error != nullptr)
            *error = code;
        return nullptr;
    }
    ape::DecoderOrError<FrameDecoder> made = FrameDecoder::Make(std::move(source), start, finish);
    if (error != nullptr)
        *error = made.error;
    EXPECT_EQ(made.decoder == nullptr, made.error != 0);
    return std::move(made.decoder);
}

// Decodes `blocks` blocks (fewer at the range end); records the code of the call.
Bytes Decode(FrameDecoder& decoder, std::int32_t blocks, CodecError* code = nullptr) {
    Bytes out(static_cast<std::size_t>(blocks) * kBlockAlign, 0xAA);
    std::int32_t got = -7;
    const CodecError r = decoder.DecodeBlocks(out.data(), blocks, &got);
    if (code != nullptr)
        *code = r;
    out.resize(static_cast<std::size_t>(std::max(got, 0)) * kBlockAlign);
    return out;
}

struct FrameRun {
    std::vector<CodecError> codes;  // one per frame
    Bytes pcm;
};

// Decodes frame by frame, so that each failure is pinned to its frame.
FrameRun DecodeByFrame(FrameDecoder& decoder, std::int32_t total = kTotalBlocks,
                       std::int32_t perFrame = kBlocksPerFrame,
                       std::int32_t blockAlign = kBlockAlign) {
    FrameRun run;
    for (std::int32_t first = 0; first < total; first += perFrame) {
        const std::int32_t blocks = std::min(perFrame, total - first);
        Bytes part(static_cast<std::size_t>(blocks) * blockAlign, 0xAA);
        std::int32_t got = -7;
        run.codes.push_back(decoder.DecodeBlocks(part.data(), blocks, &got));
        EXPECT_EQ(got, blocks) << "at block " << first;
        run.pcm.insert(run.pcm.end(), part.begin(), part.end());
    }
    return run;
}

Bytes Slice(const Bytes& pcm, std::int64_t firstBlock, std::int64_t blocks) {
    return Bytes(pcm.begin() + firstBlock * kBlockAlign,
                 pcm.begin() + (firstBlock + blocks) * kBlockAlign);
}

std::uint32_t Le32(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
void PutLe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutLe16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Where things lie in the real file (signature at 0, current layout).
struct Layout {
    std::size_t header;     // the 24-byte header
    std::size_t seekTable;  // entry i at seekTable + 4 i
    std::uint32_t frame[3];
};
Layout LayoutOf(const Bytes& file) {
    Layout l{};
    l.header = Le32(file, 8);
    l.seekTable = l.header + Le32(file, 12);
    for (int i = 0; i < 3; ++i) l.frame[i] = Le32(file, l.seekTable + 4 * i);
    return l;
}

// The reader takes the bytes of each 32-bit little-endian word from the top down, on a grid
// that starts at the first frame. These map between file order and the order of reading.
std::size_t ReadOrderOffset(std::size_t gridStart, std::size_t k) {
    return gridStart + 4 * (k / 4) + 3 - k % 4;
}

// Replaces the start of frame `f` (its check word) by `words`, read as 32-bit values in
// order; the rest of the frame follows them. The file grows by 4 × (words − 1) bytes.
Bytes WithFrameStart(const Bytes& file, int f, const std::vector<std::uint32_t>& words) {
    const Layout l = LayoutOf(file);
    const std::size_t a = (l.frame[f] - l.frame[0]) % 4;
    const std::size_t grid = l.frame[f] - a;
    Bytes region(file.begin() + grid, file.end());
    const std::size_t length = region.size();
    region.resize((length + 3) / 4 * 4, 0);
    Bytes order(region.size());
    for (std::size_t k = 0; k < region.size(); ++k) order[k] = region[ReadOrderOffset(0, k)];
    Bytes start;
    for (std::uint32_t w : words)
        for (int s = 24; s >= 0; s -= 8) start.push_back(static_cast<std::uint8_t>(w >> s));
    order.erase(order.begin() + a, order.begin() + a + 4);
    order.insert(order.begin() + a, start.begin(), start.end());
    Bytes back(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) back[ReadOrderOffset(0, k)] = order[k];
    back.resize(length + start.size() - 4);
    Bytes out(file.begin(), file.begin() + grid);
    out.insert(out.end(), back.begin(), back.end());
    return out;
}

// The check word of frame `f` as the reader sees it.
std::uint32_t FrameCheckWord(const Bytes& file, int f) {
    const Layout l = LayoutOf(file);
    const std::size_t a = (l.frame[f] - l.frame[0]) % 4;
    const std::size_t grid = l.frame[f] - a;
    std::uint32_t w = 0;
    for (std::size_t k = a; k < a + 4; ++k) w = (w << 8) | file[ReadOrderOffset(grid, k)];
    return w;
}

std::uint32_t Crc32(const Bytes& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : data) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

std::string WriteCopy(const TempDir& dir, const std::string& name, const Bytes& bytes) {
    const std::string path = dir.file(name);
    testing_support::WriteFileBytes(path, bytes);
    return path;
}

bool AllZero(const Bytes& b) {
    return std::all_of(b.begin(), b.end(), [](std::uint8_t v) { return v == 0; });
}

// Rewrites the check word of frame `f` (where the reader sees it) to `check`, keeping bit 31.
void SetCheckWord(Bytes& file, int f, std::uint32_t check) {
    const Layout l = LayoutOf(file);
    const std::size_t a = (l.frame[f] - l.frame[0]) % 4;
    const std::size_t grid = l.frame[f] - a;
    const std::uint32_t word = (FrameCheckWord(file, f) & 0x80000000u) | check;
    for (std::size_t k = a; k < a + 4; ++k)
        file[ReadOrderOffset(grid, k)] = static_cast<std::uint8_t>(word >> (8 * (a + 3 - k)));
}

// 16-bit stereo PCM as interleaved little-endian bytes.
Bytes Stereo16(const std::vector<std::pair<std::int32_t, std::int32_t>>& samples) {
    Bytes out;
    for (auto [l, r] : samples)
        for (std::int32_t v : {l, r}) {
            out.push_back(static_cast<std::uint8_t>(v & 0xFF));
            out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        }
    return out;
}

// ---------------------------------------------------------------------------------------

TEST(FrameDecoderWhole, EveryFrameChecksAndTheAudioComesBack) {
    struct Case {
        const char* what;
        int version;
        int level;
    };
    const Case cases[] = {
        {"3990, level 2000", 3990, 2000},
        {"3990, level 1000", 3990, 1000},
        {"3990, level 4000", 3990, 4000},
        {"3950, level 3000", 3950, 3000},
        {"3940 (no cross-channel stage)", 3940, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int64_t blocks = c.version < 3980 ? 73728 + 500 : kTotalBlocks;
        const std::int32_t perFrame =
            c.version < 3980 ? (c.version >= 3950 ? 294912 : 73728) : kBlocksPerFrame;
        const Made made = MakeFile(blocks, c.version, c.level);
        TempDir dir;
        auto decoder = Open(WriteCopy(dir, "a.ape", made.file));
        ASSERT_TRUE(decoder);
        const FrameRun run = DecodeByFrame(*decoder, static_cast<std::int32_t>(blocks), perFrame);
        EXPECT_TRUE(
            std::all_of(run.codes.begin(), run.codes.end(), [](CodecError e) { return e == 0; }));
        EXPECT_TRUE(run.pcm == made.pcm);
        // At the end nothing more comes, and that is no failure.
        CodecError code = -7;
        EXPECT_TRUE(Decode(*decoder, 100, &code).empty());
        EXPECT_EQ(code, 0);
        EXPECT_EQ(decoder->Query(ape::DecodeCurrentBlock), blocks);
    }
}

TEST(FrameDecoderWhole, OddSizedCallsGiveTheSameBytes) {
    auto decoder = Open(StandardPath());
    ASSERT_TRUE(decoder);
    Bytes pcm;
    for (std::int32_t size : {1, 7, 4093, 3000, 1, 2000, 9000}) {
        const Bytes part = Decode(*decoder, size);
        pcm.insert(pcm.end(), part.begin(), part.end());
    }
    EXPECT_TRUE(pcm == Reference());
}

TEST(FrameDecoderWhole, SilentAndSingleCodedFrames) {
    // Frame 0 music, frame 1 silent (nothing coded), frame 2 with equal channels (X alone).
    Bytes pcm = fixture::GeneratePcm(fixture::Signal::Music, 2, 16, kTotalBlocks, 3);
    std::fill(pcm.begin() + kBlocksPerFrame * 4, pcm.begin() + 2 * kBlocksPerFrame * 4, 0);
    for (std::size_t i = 2 * kBlocksPerFrame * 4; i < pcm.size(); i += 4) {
        pcm[i + 2] = pcm[i];
        pcm[i + 3] = pcm[i + 1];
    }
    const Made made = MakeFile(kTotalBlocks, 3990, 2000, &pcm);
    TempDir dir;
    auto decoder = Open(WriteCopy(dir, "special.ape", made.file));
    ASSERT_TRUE(decoder);
    const FrameRun run = DecodeByFrame(*decoder);
    EXPECT_EQ(run.codes, (std::vector<CodecError>{0, 0, 0}));
    EXPECT_TRUE(run.pcm == pcm);
    // The silent frame is the smallest a frame can be: check word, special word, end bytes.
    const Layout l = LayoutOf(made.file);
    EXPECT_LT(l.frame[2] - l.frame[1], 20u);
}

TEST(FrameDecoderWhole, SpecialFrameWordsTheDecoderOnlyReads) {
    // A special-frame word without the silent pair (bits 0 and 1) changes nothing for a
    // stereo frame; with a wrong check word the silent frame still fails.
    const std::int32_t lastBlocks = kTotalBlocks - 2 * kBlocksPerFrame;
    const std::uint32_t check = FrameCheckWord(Standard().file, 2) & 0x7FFFFFFFu;
    const std::uint32_t silentCheck =
        Crc32(Bytes(static_cast<std::size_t>(lastBlocks) * kBlockAlign, 0)) >> 1;
    struct Case {
        const char* what;
        std::vector<std::uint32_t> start;
        CodecError code;
        bool silent;
    };
    const Case cases[] = {
        {"word 3: silent", {silentCheck | 0x80000000u, 3}, 0, true},
        {"word 3, wrong check", {(silentCheck ^ 1) | 0x80000000u, 3}, -1, true},
        {"word 1 alone", {check | 0x80000000u, 1}, 0, false},
        {"word 2 alone", {check | 0x80000000u, 2}, 0, false},
        {"word 0", {check | 0x80000000u, 0}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto decoder =
            Open(WriteCopy(dir, "special.ape", WithFrameStart(Standard().file, 2, c.start)));
        ASSERT_TRUE(decoder);
        const FrameRun run = DecodeByFrame(*decoder);
        EXPECT_EQ(run.codes, (std::vector<CodecError>{0, 0, c.code}));
        const Bytes last = Slice(run.pcm, 2 * kBlocksPerFrame, lastBlocks);
        if (c.silent)
            EXPECT_TRUE(AllZero(last));
        else
            EXPECT_TRUE(last == Slice(Reference(), 2 * kBlocksPerFrame, lastBlocks));
    }
}

TEST(FrameDecoderDamage, OnlyTheDamagedFrameFails) {
    const Bytes& original = Standard().file;
    const Layout l = LayoutOf(original);
    struct Case {
        int frame;
        bool checkWordOnly;
        std::vector<CodecError> codes;
    };
    // Frame 2 is the last, shorter frame: it is checked too.
    const Case cases[] = {{1, false, {0, -1, 0}},
                          {2, false, {0, 0, -1}},
                          {0, false, {-1, 0, 0}},
                          {1, true, {0, -1, 0}},
                          {2, true, {0, 0, -1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frame) + (c.checkWordOnly ? " check word" : " data"));
        Bytes damaged = original;
        if (c.checkWordOnly) {
            SetCheckWord(damaged, c.frame,
                         (FrameCheckWord(original, c.frame) ^ 0x10) & 0x7FFFFFFFu);
        } else {
            const std::size_t end = c.frame == 2 ? original.size() : l.frame[c.frame + 1];
            const std::size_t middle = l.frame[c.frame] + (end - l.frame[c.frame]) / 2;
            for (std::size_t i = middle; i < middle + 3; ++i) damaged[i] ^= 0x5A;
        }
        TempDir dir;
        auto decoder = Open(WriteCopy(dir, "damaged.ape", damaged));
        ASSERT_TRUE(decoder);
        const FrameRun run = DecodeByFrame(*decoder);
        EXPECT_EQ(run.codes, c.codes);
        ASSERT_EQ(run.pcm.size(), Reference().size());
        for (int f = 0; f < 3; ++f) {
            const std::int32_t blocks =
                std::min(kBlocksPerFrame, kTotalBlocks - f * kBlocksPerFrame);
            const bool same = Slice(run.pcm, f * kBlocksPerFrame, blocks) ==
                              Slice(Reference(), f * kBlocksPerFrame, blocks);
            // A wrong check word alone leaves the audio as decoded.
            if (f != c.frame || c.checkWordOnly) {
                EXPECT_TRUE(same) << "frame " << f;
            }
        }
    }
}

TEST(FrameDecoderDamage, AFailedBlockSilencesTheRestOfItsFrameOnly) {
    // Audio with a sample beyond 16 bits at block 1000 of frame 1, coded as 24 bits; the
    // header then says 16 bits, and the check words are set for the 16-bit output. The value
    // stream is the same, so the 16-bit output meets a sample it cannot hold.
    constexpr std::int32_t kBad = kBlocksPerFrame + 1000;
    std::vector<std::pair<std::int32_t, std::int32_t>> samples;
    for (std::int32_t b = 0; b < kTotalBlocks; ++b)
        samples.push_back({(b * 37) % 20000 - 10000, (b * 91) % 16000 - 8000});
    samples[kBad] = {40000, 100};
    Bytes pcm24;
    for (auto [l, r] : samples)
        for (std::int32_t v : {l, r})
            for (int i = 0; i < 3; ++i)
                pcm24.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
    Made made = MakeFile(kTotalBlocks, 3990, 2000, &pcm24, 24);
    Bytes& file = made.file;
    const Layout l = LayoutOf(file);
    PutLe16(file, l.header + 16, 16);
    std::vector<std::pair<std::int32_t, std::int32_t>> fit = samples;
    fit[kBad] = {0, 0};
    const Bytes expected = Stereo16(fit);
    for (int f = 0; f < 3; ++f) {
        const std::int32_t blocks = std::min(kBlocksPerFrame, kTotalBlocks - f * kBlocksPerFrame);
        SetCheckWord(file, f, Crc32(Slice(expected, f * kBlocksPerFrame, blocks)) >> 1);
    }
    TempDir dir;
    auto decoder = Open(WriteCopy(dir, "overflow.ape", file));
    ASSERT_TRUE(decoder);
    const FrameRun run = DecodeByFrame(*decoder);
    EXPECT_EQ(run.codes, (std::vector<CodecError>{0, -1, 0}));
    // Frame 0 and 2 as they are; in frame 1 the blocks before the failed one as decoded, it
    // and every later block of the frame silent.
    EXPECT_TRUE(Slice(run.pcm, 0, kBad) == Slice(expected, 0, kBad));
    EXPECT_TRUE(AllZero(Slice(run.pcm, kBad, 2 * kBlocksPerFrame - kBad)));
    EXPECT_FALSE(AllZero(Slice(expected, kBad + 1, 2 * kBlocksPerFrame - kBad - 1)));
    EXPECT_TRUE(Slice(run.pcm, 2 * kBlocksPerFrame, kTotalBlocks - 2 * kBlocksPerFrame) ==
                Slice(expected, 2 * kBlocksPerFrame, kTotalBlocks - 2 * kBlocksPerFrame));

    // The same in calls that end in the middle of the frame, and after a seek into it.
    auto again = Open(dir.file("overflow.ape"));
    ASSERT_TRUE(again);
    CodecError code = 0;
    Decode(*again, kBad - 10, &code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(Decode(*again, 10, &code) == Slice(expected, kBad - 10, 10));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(AllZero(Decode(*again, 5, &code)));
    EXPECT_EQ(code, ape::ErrorGeneral);
    ASSERT_EQ(again->SeekToBlock(kBad + 7), 0);
    EXPECT_TRUE(AllZero(Decode(*again, 20, &code)));
    EXPECT_EQ(code, ape::ErrorGeneral);
}

TEST(FrameDecoderSeek, EveryTargetGivesTheBytesOfAStraightDecode) {
    auto decoder = Open(StandardPath());
    ASSERT_TRUE(decoder);
    struct Case {
        std::int32_t target;
        std::int32_t expectedBlock;
    };
    const Case cases[] = {
        {0, 0},
        {1, 1},
        {10, 10},
        {kBlocksPerFrame - 1, kBlocksPerFrame - 1},
        {kBlocksPerFrame, kBlocksPerFrame},
        {kBlocksPerFrame + 1, kBlocksPerFrame + 1},
        {6000, 6000},
        {2 * kBlocksPerFrame, 2 * kBlocksPerFrame},
        {2 * kBlocksPerFrame + 432, 2 * kBlocksPerFrame + 432},
        {kTotalBlocks - 1, kTotalBlocks - 1},
        {kTotalBlocks, kTotalBlocks - 1},
        {kTotalBlocks + 100000, kTotalBlocks - 1},
        {-5, 0},
        {INT32_MIN, 0},
        {INT32_MAX, kTotalBlocks - 1},
    };
    for (bool afterEnd : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.target) + (afterEnd ? " after the end" : ""));
            if (afterEnd) {
                Decode(*decoder, kTotalBlocks);
                ASSERT_EQ(decoder->Query(ape::DecodeCurrentBlock), kTotalBlocks);
            }
            ASSERT_EQ(decoder->SeekToBlock(c.target), 0);
            EXPECT_EQ(decoder->Query(ape::DecodeCurrentBlock), c.expectedBlock);
            const std::int32_t blocks = std::min(5000, kTotalBlocks - c.expectedBlock);
            CodecError code = -7;
            const Bytes got = Decode(*decoder, blocks, &code);
            EXPECT_EQ(code, 0);
            EXPECT_TRUE(got == Slice(Reference(), c.expectedBlock, blocks));
        }
    }
}

TEST(FrameDecoderSeek, ASeekIntoADamagedFrameReportsItsSilence) {
    Bytes damaged = Standard().file;
    const Layout l = LayoutOf(damaged);
    for (std::size_t i = l.frame[1] + 20; i < l.frame[1] + 24; ++i) damaged[i] ^= 0xFF;
    TempDir dir;
    auto decoder = Open(WriteCopy(dir, "damaged.ape", damaged));
    ASSERT_TRUE(decoder);
    ASSERT_EQ(decoder->SeekToBlock(kBlocksPerFrame + 3000), 0);
    CodecError code = 0;
    Decode(*decoder, kBlocksPerFrame - 3000, &code);
    EXPECT_EQ(code, ape::ErrorGeneral);
    const Bytes frame2 = Decode(*decoder, kTotalBlocks, &code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(frame2 ==
                Slice(Reference(), 2 * kBlocksPerFrame, kTotalBlocks - 2 * kBlocksPerFrame));
}

TEST(FrameDecoderSeek, ASeekTableEntryOutsideTheFileFailsOnlyItsFrame) {
    const Bytes& original = Standard().file;
    const Layout l = LayoutOf(original);
    struct Case {
        const char* what;
        std::uint32_t entry;
    };
    const Case cases[] = {
        {"before the first frame", l.frame[0] - 8},
        {"at the start of the file", 0},
        {"at the end of the file", static_cast<std::uint32_t>(original.size())},
        {"far past the end", 0xFFFFFFF0u},
        {"negative as a signed offset", 0x80000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = original;
        PutLe32(file, l.seekTable + 4, c.entry);
        TempDir dir;
        auto decoder = Open(WriteCopy(dir, "table.ape", file));
        ASSERT_TRUE(decoder);
        // Read straight through, the entry is not needed.
        EXPECT_EQ(DecodeByFrame(*decoder).codes, (std::vector<CodecError>{0, 0, 0}));
        // Reached by a seek, frame 1 fails and is silent; frame 2 has its own entry.
        ASSERT_EQ(decoder->SeekToBlock(kBlocksPerFrame + 10), 0);
        CodecError code = 0;
        EXPECT_TRUE(AllZero(Decode(*decoder, kBlocksPerFrame - 10, &code)));
        EXPECT_EQ(code, ape::ErrorGeneral);
        const Bytes frame2 = Decode(*decoder, kTotalBlocks, &code);
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(frame2 ==
                    Slice(Reference(), 2 * kBlocksPerFrame, kTotalBlocks - 2 * kBlocksPerFrame));
    }
}

TEST(FrameDecoderRange, ARangeDecodesToItsSliceOfTheWholeFile) {
    struct Case {
        std::int32_t start, finish;  // as given to the constructor
        std::int32_t first, blocks;  // what the range is
    };
    const Case cases[] = {
        {1000, 9000, 1000, 8000},
        {4000, 4200, 4000, 200},  // across a frame boundary
        {5, 6, 5, 1},
        {2 * kBlocksPerFrame + 1, -1, 2 * kBlocksPerFrame + 1,
         kTotalBlocks - 2 * kBlocksPerFrame - 1},
        {-5, -1, 0, kTotalBlocks},
        {0, kTotalBlocks + 9, 0, kTotalBlocks},
        {kTotalBlocks + 1, -1, kTotalBlocks, 0},
        {kTotalBlocks, kTotalBlocks, kTotalBlocks, 0},
        {100, 50, 100, 0},  // a finish before the start: empty, not negative
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.finish));
        auto decoder = Open(StandardPath(), c.start, c.finish);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->Query(ape::DecodeTotalBlocks), c.blocks);
        EXPECT_EQ(decoder->Query(ape::TotalBlocks), kTotalBlocks);
        CodecError code = -7;
        const Bytes got = Decode(*decoder, kTotalBlocks + 10, &code);
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(got == Slice(Reference(), c.first, c.blocks));
        EXPECT_EQ(decoder->Query(ape::DecodeCurrentBlock), c.blocks);
        // Seeking inside the range counts from its start.
        ASSERT_EQ(decoder->SeekToBlock(c.blocks / 2), 0);
        const Bytes tail = Decode(*decoder, c.blocks);
        EXPECT_TRUE(tail == Slice(Reference(), c.first + c.blocks / 2, c.blocks - c.blocks / 2));
        ASSERT_EQ(decoder->SeekToBlock(-1), 0);
        EXPECT_EQ(decoder->Query(ape::DecodeCurrentBlock), 0);
    }
}

TEST(FrameDecoderRange, AFrameCutByTheRangeIsNotChecked) {
    // Frame 1 carries a wrong check word; a range that ends inside it never reaches its end.
    Bytes file = Standard().file;
    SetCheckWord(file, 1, (FrameCheckWord(file, 1) ^ 0x10) & 0x7FFFFFFFu);
    TempDir dir;
    const std::string path = WriteCopy(dir, "a.ape", file);
    auto cut = Open(path, 100, kBlocksPerFrame + 50);
    ASSERT_TRUE(cut);
    CodecError code = -7;
    EXPECT_TRUE(Decode(*cut, kTotalBlocks, &code) == Slice(Reference(), 100, kBlocksPerFrame - 50));
    EXPECT_EQ(code, 0);
    auto whole = Open(path, 100, 2 * kBlocksPerFrame);
    ASSERT_TRUE(whole);
    Decode(*whole, kTotalBlocks, &code);
    EXPECT_EQ(code, ape::ErrorGeneral);
}

TEST(FrameDecoderRange, QueriesOfARange) {
    auto decoder = Open(StandardPath(), 4410, 4410 + 2205);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->Query(ape::WavHeaderBytes), 44);
    EXPECT_EQ(decoder->Query(ape::WavTrailingBytes), 0);
    EXPECT_EQ(decoder->Query(ape::WavTrailingData, 0, 0), 0);
    EXPECT_EQ(decoder->Query(ape::DecodeLengthMs), 50);
    EXPECT_EQ(decoder->Query(ape::DecodeCurrentBlock), 0);
    // The current position in milliseconds counts from the start of the file.
    EXPECT_EQ(decoder->Query(ape::DecodeCurrentMs), 100);
    // Whole-file answers stay whole-file.
    EXPECT_EQ(decoder->Query(ape::TotalBlocks), kTotalBlocks);
    EXPECT_EQ(decoder->Query(ape::LengthMs), kTotalBlocks * 1000 / 44100);

    unsigned char header[64];
    std::memset(header, 0xEE, sizeof header);
    EXPECT_EQ(decoder->Query(ape::WavHeaderData, reinterpret_cast<ape::QueryValue>(header), 43),
              -1);
    EXPECT_EQ(header[0], 0xEE);
    EXPECT_EQ(decoder->Query(ape::WavHeaderData, reinterpret_cast<ape::QueryValue>(header), -1), 0);
    std::memset(header, 0xEE, sizeof header);
    ASSERT_EQ(decoder->Query(ape::WavHeaderData, reinterpret_cast<ape::QueryValue>(header), 44), 0);
    const unsigned char
        expected[44] = {'R',  'I',  'F', 'F', 0x98, 0x22, 0,    0, 'W', 'A', 'V', 'E',
                        'f',  'm',  't', ' ', 16,   0,    0,    0, 1,   0,   2,   0,
                        0x44, 0xAC, 0,   0,   0x10, 0xB1, 0x02, 0, 4,   0,   16,  0,
                        'd',  'a',  't', 'a', 0x74, 0x22, 0,    0};  // 8820 data bytes, 8856 in the
                                                                     // RIFF size
    EXPECT_EQ(std::memcmp(header, expected, 44), 0);
    EXPECT_EQ(header[44], 0xEE);

    // Bitrate from the sizes of the frames the range touches, as the format's own formula
    // has it: a share of frame 1 (the range's start in frame 1, its end in frame 2).
    const std::int64_t bytes1 = decoder->Query(ape::FrameBytes, 1);
    const std::int64_t bytes2 = decoder->Query(ape::FrameBytes, 2);
    const std::int64_t bytes = bytes1 * (4410 % kBlocksPerFrame) / kBlocksPerFrame +
                               bytes2 * ((4410 + 2205) % kBlocksPerFrame) / kBlocksPerFrame;
    EXPECT_EQ(decoder->Query(ape::DecodeAverageBitrate), bytes * 8 / 50);

    // The bitrate of the frame being decoded.
    auto longer = Open(StandardPath(), 10, -1);
    ASSERT_TRUE(longer);
    ASSERT_NE(longer->Query(ape::FrameBitrate, 0), longer->Query(ape::FrameBitrate, 2));
    EXPECT_EQ(longer->Query(ape::DecodeCurrentBitrate), longer->Query(ape::FrameBitrate, 0));
    longer->SeekToBlock(9000);  // block 9010: frame 2
    EXPECT_EQ(longer->Query(ape::DecodeCurrentBitrate), longer->Query(ape::FrameBitrate, 2));
}

TEST(FrameDecoderRange, TheWholeFileIsNoRange) {
    auto decoder = Open(StandardPath(), 0, kTotalBlocks);
    ASSERT_TRUE(decoder);
    // The file's own (stored) header answers, and the file's bitrate.
    EXPECT_EQ(decoder->Query(ape::WavHeaderBytes), 44);
    EXPECT_EQ(decoder->Query(ape::DecodeAverageBitrate), decoder->Query(ape::AverageBitrate));
    unsigned char header[44];
    ASSERT_EQ(decoder->Query(ape::WavHeaderData, reinterpret_cast<ape::QueryValue>(header), 44), 0);
    EXPECT_EQ(header[40] | (header[41] << 8) | (header[42] << 16), kTotalBlocks * kBlockAlign);
}

TEST(FrameDecoderCalls, BadCountsAndBuffers) {
    auto decoder = Open(StandardPath());
    ASSERT_TRUE(decoder);
    std::int32_t got = -7;
    unsigned char buffer[16];
    EXPECT_EQ(decoder->DecodeBlocks(buffer, -5, &got), 0);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(decoder->Query(ape::DecodeCurrentBlock), 0);
    EXPECT_EQ(decoder->DecodeBlocks(nullptr, 4, &got), ape::ErrorBadArgument);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(decoder->DecodeBlocks(buffer, 4, nullptr), 0);
    EXPECT_EQ(decoder->Query(ape::DecodeCurrentBlock), 4);
}

TEST(FrameDecoderRefusal, FilesTheDecoderCannotDecode) {
    const Bytes& original = Standard().file;
    const Layout l = LayoutOf(original);
    struct Case {
        const char* what;
        std::size_t offset;  // in the header
        int width;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"level 6000", 0, 2, 6000},
        {"level 0", 0, 2, 0},
        {"level 1500", 0, 2, 1500},
        {"0 blocks per frame", 4, 4, 0},
        {"negative blocks per frame", 4, 4, 0xFFFFFF00u},
        {"0 blocks in the last frame", 8, 4, 0},
        {"more blocks in the last frame than in a frame", 8, 4, kBlocksPerFrame + 1},
        {"a block count past 32 bits", 12, 4, 0x7FFFFFF0u},
        {"negative frame count", 12, 4, 0xFFFFFFFFu},
        {"12 bits", 16, 2, 12},
        {"32 bits", 16, 2, 32},
        {"0 channels", 18, 2, 0},
        {"3 channels", 18, 2, 3},
        {"sample rate 0", 20, 4, 0},
        {"negative sample rate", 20, 4, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = original;
        if (c.width == 2)
            PutLe16(file, l.header + c.offset, c.value);
        else
            PutLe32(file, l.header + c.offset, c.value);
        TempDir dir;
        CodecError code = -7;
        EXPECT_EQ(Open(WriteCopy(dir, "bad.ape", file), -1, -1, &code), nullptr);
        EXPECT_EQ(code, ape::ErrorGeneral);  // the header reader takes it; the decoder must not
    }
    // Version 3900 is not this decoder's.
    CodecError code = -7;
    EXPECT_EQ(Open(RealFixture("v3900-l4000-header-only.ape"), -1, -1, &code), nullptr);
    EXPECT_EQ(code, ape::ErrorGeneral);
    const ape::DecoderOrError<FrameDecoder> none = FrameDecoder::Make(nullptr, -1, -1);
    EXPECT_EQ(none.decoder, nullptr);
    EXPECT_EQ(none.error, ape::ErrorGeneral);
}

TEST(FrameDecoderRealFiles, TheShortVersion3960FileIsOneSilentFrame) {
    // 104 bytes made by other software: the old layout, and one frame of 162,496 blocks that
    // is silent (special-frame word 7). Its check word is compared although the frame is the
    // file's last one, and it matches the CRC of the zero bytes.
    auto decoder = Open(RealFixture("v3960-l2000-header-only.ape"));
    ASSERT_TRUE(decoder);
    const auto total = static_cast<std::int32_t>(decoder->Query(ape::TotalBlocks));
    ASSERT_EQ(total, 162496);
    CodecError code = -7;
    const Bytes pcm = Decode(*decoder, total, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(pcm.size(), static_cast<std::size_t>(total) * kBlockAlign);
    EXPECT_TRUE(AllZero(pcm));

    // With its check word changed, the frame fails, and is still silent.
    Bytes file = testing_support::ReadFileBytes(RealFixture("v3960-l2000-header-only.ape"));
    file[88] ^= 0x01;
    TempDir dir;
    auto changed = Open(WriteCopy(dir, "changed.ape", file));
    ASSERT_TRUE(changed);
    EXPECT_TRUE(AllZero(Decode(*changed, total, &code)));
    EXPECT_EQ(code, ape::ErrorGeneral);
}

TEST(FrameDecoderHostile, ChangedBytesNeverCostMoreThanFailedFrames) {
    // Bytes changed anywhere (headers, seek table, frames): the file opens or is refused,
    // and an open file always delivers every block asked for, seeks included. The
    // sanitizers watch the memory.
    const Bytes& original = Standard().file;
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    TempDir dir;
    for (int round = 0; round < 150; ++round) {
        Bytes file = original;
        const int changes = 1 + static_cast<int>(next() % 8);
        for (int c = 0; c < changes; ++c) {
            // Half of the changes land in the first 200 bytes, where the sizes are.
            const std::size_t at = (next() % 2 == 0 ? next() % 200 : next()) % file.size();
            file[at] = static_cast<std::uint8_t>(next());
        }
        CodecError code = 0;
        auto decoder = Open(WriteCopy(dir, "hostile.ape", file), -1, -1, &code);
        if (!decoder)
            continue;
        const auto total = static_cast<std::int32_t>(decoder->Query(ape::DecodeTotalBlocks));
        const auto align = static_cast<std::int32_t>(decoder->Query(ape::BlockAlign));
        ASSERT_GE(total, 0);
        ASSERT_GT(align, 0);
        // Only decode what a small buffer can hold: the header may claim any length.
        const std::int32_t want = std::min(total, 3 * kBlocksPerFrame);
        Bytes buffer(static_cast<std::size_t>(want) * align + 1);
        std::int32_t got = -1;
        decoder->DecodeBlocks(buffer.data(), want, &got);
        EXPECT_EQ(got, want) << "round " << round;
        for (std::int32_t target : {total / 2, total - 1, 3}) {
            ASSERT_EQ(decoder->SeekToBlock(target), 0);
            const std::int32_t some = std::min(total - std::max(target, 0), 1000);
            decoder->DecodeBlocks(buffer.data(), std::max(some, 0), &got);
            EXPECT_EQ(got, std::max(some, 0)) << "round " << round;
        }
    }
}

TEST(FrameDecoderHostile, AFrameLongerThanTheFileCanHoldIsNotDecoded) {
    // One frame said to hold 2^30 blocks in a file of a few kilobytes: it cannot be coded
    // there, so it fails at once instead of decoding a billion values from nothing. Seeking
    // into it costs no decoding either.
    Bytes file = Standard().file;
    const Layout l = LayoutOf(file);
    PutLe32(file, l.header + 4, 1u << 30);
    PutLe32(file, l.header + 8, 1u << 30);
    PutLe32(file, l.header + 12, 1);
    TempDir dir;
    auto decoder = Open(WriteCopy(dir, "long.ape", file));
    ASSERT_TRUE(decoder);
    ASSERT_EQ(decoder->Query(ape::TotalBlocks), 1 << 30);
    CodecError code = 0;
    EXPECT_TRUE(AllZero(Decode(*decoder, 1000, &code)));
    EXPECT_EQ(code, ape::ErrorGeneral);
    ASSERT_EQ(decoder->SeekToBlock((1 << 30) - 5), 0);
    const Bytes tail = Decode(*decoder, 100, &code);
    EXPECT_EQ(tail.size(), 5u * kBlockAlign);
    EXPECT_TRUE(AllZero(tail));
    EXPECT_EQ(code, ape::ErrorGeneral);
}

// A current-layout file of one silent stereo 16-bit frame of `blocks` blocks, built by hand:
// the check word is that of `blocks` × 4 zero bytes, the special word 3 (silent), and the
// range-coded part only the bytes that the start and the end of a frame consume.
Bytes SilentFile(std::uint32_t blocks, std::uint32_t checkWord) {
    Bytes file(52 + 24 + 4, 0);
    std::memcpy(file.data(), "MAC ", 4);
    PutLe32(file, 4, 3990);
    PutLe32(file, 8, 52);
    PutLe32(file, 12, 24);
    PutLe32(file, 16, 4);                    // one seek-table entry
    PutLe32(file, 52, 2000 | (0x20 << 16));  // level, synthesised WAV header
    PutLe32(file, 56, blocks);
    PutLe32(file, 60, blocks);
    PutLe32(file, 64, 1);
    PutLe32(file, 68, 16 | (2 << 16));  // bits, channels
    PutLe32(file, 72, 44100);
    PutLe32(file, 76, static_cast<std::uint32_t>(file.size()));
    const std::size_t frame = file.size();
    file.resize(frame + 16, 0);
    PutLe32(file, frame, 0x80000000U | checkWord);
    PutLe32(file, frame + 4, 3);
    return file;
}

TEST(FrameDecoderHostile, ASeekIntoAHugeSilentFrameCostsNoDecoding) {
    // A silent frame of a million blocks, checked as it is when decoded straight: a seek into
    // it lands on the right block and the frame's check still passes at its end.
    constexpr std::uint32_t blocks = 1000000;
    std::uint32_t crc = 0xFFFFFFFFU;
    for (std::uint32_t i = 0; i < blocks * 4U; ++i) crc = ape::Crc32Update(crc, 0);
    TempDir dir;
    const std::string path =
        WriteCopy(dir, "silent.ape", SilentFile(blocks, (crc ^ 0xFFFFFFFFU) >> 1));
    for (const std::int32_t target : {0, 4095, 4096, 4097, 500000, 999999}) {
        SCOPED_TRACE(target);
        auto decoder = Open(path);
        ASSERT_TRUE(decoder);
        ASSERT_EQ(decoder->SeekToBlock(target), 0);
        CodecError code = 1;
        const Bytes rest = Decode(*decoder, static_cast<std::int32_t>(blocks), &code);
        EXPECT_EQ(rest.size(), static_cast<std::size_t>(blocks - target) * kBlockAlign);
        EXPECT_TRUE(AllZero(rest));
        EXPECT_EQ(code, 0);
    }

    // A header that claims 2^31 − 1 silent blocks in a hundred-byte file: seeking into the
    // middle is immediate, not a pass over billions of bytes.
    auto hostile = Open(WriteCopy(dir, "hostile.ape", SilentFile(0x7FFFFFFF, 0)));
    ASSERT_TRUE(hostile);
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(hostile->SeekToBlock(0x40000000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    EXPECT_TRUE(AllZero(Decode(*hostile, 1000)));
}

// The complete files made by other software, with the facts of their headers.
struct RealFile {
    const char* name;
    std::int32_t blocks;
    std::int32_t blocksPerFrame;
    std::int32_t blockAlign;
    std::size_t frames;
};
const RealFile kRealFiles[] = {
    {"v3990-l3000-stereo16.ape", 156556, 73728, 4, 3},
    {"v3990-l3000-stereo16-apetag-id3v1.ape", 156556, 73728, 4, 3},
    {"v3990-l3000-stereo16-id3v2.ape", 156556, 73728, 4, 3},
    {"v3990-l5000-stereo16.ape", 93624, 1179648, 4, 1},
    {"v3990-l2000-mono24-48k.ape", 240000, 73728, 3, 4},
    {"v3990-l2000-mono8-22k.ape", 7119, 73728, 1, 1},
};

// The share of the bytes that differ from silence: music is rarely silent for long.
double SoundingShare(const Bytes& pcm, std::uint8_t silence) {
    const auto sounding =
        std::count_if(pcm.begin(), pcm.end(), [silence](std::uint8_t b) { return b != silence; });
    return pcm.empty() ? 0.0 : static_cast<double>(sounding) / static_cast<double>(pcm.size());
}

TEST(FrameDecoderRealFiles, EveryFrameOfTheRealFilesPasses) {
    // Each frame's check word is a CRC of its output, so a frame that passes was decoded to
    // the bit. Silence could pass too, so the audio must also sound.
    Bytes sameAudio;
    for (const RealFile& f : kRealFiles) {
        SCOPED_TRACE(f.name);
        auto decoder = Open(RealFixture(f.name));
        ASSERT_TRUE(decoder);
        const FrameRun run = DecodeByFrame(*decoder, f.blocks, f.blocksPerFrame, f.blockAlign);
        EXPECT_EQ(run.codes, std::vector<CodecError>(f.frames, 0));
        EXPECT_EQ(run.pcm.size(), static_cast<std::size_t>(f.blocks) * f.blockAlign);
        EXPECT_GT(SoundingShare(run.pcm, f.blockAlign == 1 ? 128 : 0), 0.5);
        // The three files of the same audio give the same bytes.
        if (f.blocks == 156556) {
            if (sameAudio.empty())
                sameAudio = run.pcm;
            EXPECT_TRUE(run.pcm == sameAudio);
        }
    }
}

TEST(FrameDecoderRealFiles, DamageCostsTheDamagedFrameOnly) {
    // Bytes changed in the middle of one frame of a real file: that frame fails (its blocks
    // come out as decoded up to a value that cannot be, then silent), and every other frame
    // decodes exactly as in the undamaged file.
    struct Case {
        const char* name;
        int frame;
        std::int32_t blocks;
        std::int32_t blockAlign;
        std::vector<CodecError> codes;
    };
    const Case cases[] = {
        {"v3990-l3000-stereo16.ape", 1, 156556, 4, {0, -1, 0}},
        {"v3990-l3000-stereo16.ape", 2, 156556, 4, {0, 0, -1}},
        {"v3990-l2000-mono24-48k.ape", 0, 240000, 3, {-1, 0, 0, 0}},
        {"v3990-l2000-mono24-48k.ape", 2, 240000, 3, {0, 0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " frame " + std::to_string(c.frame));
        const std::string path = RealFixture(c.name);
        auto clean = Open(path);
        ASSERT_TRUE(clean);
        const FrameRun good = DecodeByFrame(*clean, c.blocks, 73728, c.blockAlign);

        Bytes damaged = testing_support::ReadFileBytes(path);
        const std::size_t seekTable = Le32(damaged, 8) + Le32(damaged, 12);
        const std::uint32_t start = Le32(damaged, seekTable + 4 * c.frame);
        const std::uint32_t end = static_cast<std::size_t>(c.frame + 1) < c.codes.size()
                                      ? Le32(damaged, seekTable + 4 * (c.frame + 1))
                                      : start + 2000;
        const std::size_t middle = start + (end - start) / 2;
        for (std::size_t i = middle; i < middle + 4; ++i) damaged[i] ^= 0x5A;
        TempDir dir;
        auto decoder = Open(WriteCopy(dir, "damaged.ape", damaged));
        ASSERT_TRUE(decoder);
        const FrameRun run = DecodeByFrame(*decoder, c.blocks, 73728, c.blockAlign);
        EXPECT_EQ(run.codes, c.codes);
        ASSERT_EQ(run.pcm.size(), good.pcm.size());
        for (std::size_t f = 0; f < c.codes.size(); ++f) {
            const auto first = static_cast<std::ptrdiff_t>(f * 73728 * c.blockAlign);
            const auto last = std::min<std::ptrdiff_t>(first + 73728 * c.blockAlign,
                                                       static_cast<std::ptrdiff_t>(run.pcm.size()));
            const Bytes got(run.pcm.begin() + first, run.pcm.begin() + last);
            const Bytes want(good.pcm.begin() + first, good.pcm.begin() + last);
            EXPECT_EQ(got == want, static_cast<int>(f) != c.frame) << "frame " << f;
        }
    }
}

TEST(FrameDecoderRealFiles, SeeksGiveTheBytesOfAStraightDecode) {
    // A seek decodes from its frame's start: the level-5000 file, one long frame at the
    // slowest level, takes the fewest.
    const struct {
        const char* name;
        std::vector<std::int32_t> targets;
    } cases[] = {
        {"v3990-l3000-stereo16-id3v2.ape", {156555, 73728, 73727, 12345, 0, 78278, 99}},
        {"v3990-l5000-stereo16.ape", {46812, 99}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto straight = Open(RealFixture(c.name));
        ASSERT_TRUE(straight);
        const auto total = static_cast<std::int32_t>(straight->Query(ape::TotalBlocks));
        const Bytes whole = Decode(*straight, total);
        ASSERT_EQ(whole.size(), static_cast<std::size_t>(total) * kBlockAlign);
        auto decoder = Open(RealFixture(c.name));
        ASSERT_TRUE(decoder);
        for (const std::int32_t target : c.targets) {
            SCOPED_TRACE(target);
            ASSERT_EQ(decoder->SeekToBlock(target), 0);
            const std::int32_t blocks = std::min(3000, total - target);
            CodecError code = -7;
            EXPECT_TRUE(Decode(*decoder, blocks, &code) == Slice(whole, target, blocks));
            EXPECT_EQ(code, 0);
        }
    }
}

}  // namespace
