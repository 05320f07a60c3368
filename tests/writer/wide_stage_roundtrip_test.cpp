// Round trips of 24-bit files whose stage predictor keeps its history, taps and sums in 64
// bits: loud audio at the higher levels makes the 32-bit sums overflow in some frames, which
// then pass their check only as decoded again in the wide arithmetic. The same audio written
// in 32 bits decodes in one pass, and a damaged frame of a wide file costs that frame alone,
// in at most two decodes of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/container/ape_source.h"
#include "codec/decode/frame_decoder.h"
#include "codec/decode/frame_walk.h"
#include "codec/io/file_stream.h"
#include "codec/io/stream_opener.h"
#include "roundtrip_support.h"
#include "support/test_files.h"

namespace {

using fixture::Signal;
using roundtrip::Bytes;

// Counts the bytes read through it, to tell how often a frame's bytes were decoded.
class CountingStream final : public ape::ByteStream {
public:
    explicit CountingStream(ape::ByteStream* inner, std::int64_t* counter)
        : m_inner(inner), m_counter(counter) {}
    ~CountingStream() override { delete m_inner; }
    std::int32_t Read(void* buffer, std::int32_t count, std::uint32_t* bytesRead) override {
        const std::int32_t code = m_inner->Read(buffer, count, bytesRead);
        *m_counter += *bytesRead;
        return code;
    }
    std::int32_t Seek(std::int64_t distance, std::int32_t origin) override {
        return m_inner->Seek(distance, origin);
    }
    std::int64_t GetPosition() override { return m_inner->GetPosition(); }
    std::int64_t GetSize() override { return m_inner->GetSize(); }
    std::int32_t GetName(char16_t* buffer) override { return m_inner->GetName(buffer); }

private:
    ape::ByteStream* m_inner;
    std::int64_t* m_counter;
};

class CountingOpener final : public ape::StreamOpener {
public:
    std::int64_t bytesRead = 0;
    ape::ByteStream* OpenStream(const char16_t* path) override {
        ape::ByteStream* inner = ape::FileStreams().OpenStream(path);
        return inner == nullptr ? nullptr : new CountingStream(inner, &bytesRead);
    }
};

struct Opened {
    std::unique_ptr<CountingOpener> opener = std::make_unique<CountingOpener>();
    std::unique_ptr<ape::FrameDecoder> decoder;
};

Opened OpenCounted(const std::string& path) {
    Opened opened;
    ape::CodecError code = 0;
    std::unique_ptr<ape::ApeSource> source(
        new ape::ApeSource(&code, testing_support::U16(path).c_str(), nullptr, *opened.opener));
    if (code != 0)
        return opened;
    opened.decoder = ape::FrameDecoder::Make(std::move(source), -1, -1).decoder;
    return opened;
}

struct FrameOutcome {
    bool passed = false;
    bool wide = false;
    std::int64_t bytesRead = 0;  // while it was decoded
};

// Decodes the whole range frame by frame in pieces of at most `pieceBlocks` blocks; the PCM
// into *pcm, one outcome per frame.
std::vector<FrameOutcome> DecodeFrames(Opened& opened, std::int32_t pieceBlocks, Bytes* pcm) {
    ape::FrameDecoder& decoder = *opened.decoder;
    const ape::DecoderFacts facts = decoder.decoderFacts();
    const ape::FrameLayout layout{facts.rangeStart, facts.rangeBlocks, facts.file.blocksPerFrame};
    const auto align = static_cast<std::size_t>(facts.file.blockAlign);
    std::vector<FrameOutcome> frames;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(pieceBlocks) * align);
    std::int64_t position = 0;
    while (position < facts.rangeBlocks) {
        const std::int64_t before = opened.opener->bytesRead;
        const ape::FramePiece piece =
            ape::DecodeFramePiece(decoder, layout, position, buffer.data(), pieceBlocks);
        if (piece.blocks <= 0)
            break;
        if (static_cast<std::size_t>(piece.frame) >= frames.size())
            frames.push_back({true, true, 0});
        FrameOutcome& outcome = frames.back();
        outcome.passed = outcome.passed && piece.passed();
        outcome.wide = outcome.wide && piece.wide;
        outcome.bytesRead += opened.opener->bytesRead - before;
        pcm->insert(pcm->end(), buffer.begin(),
                    buffer.begin() + static_cast<std::ptrdiff_t>(align * piece.blocks));
        position += piece.blocks;
    }
    return frames;
}

std::int64_t Count(const std::vector<FrameOutcome>& frames, bool FrameOutcome::*field) {
    return std::count_if(frames.begin(), frames.end(),
                         [field](const FrameOutcome& f) { return f.*field; });
}

struct Case {
    int level;
    int channels;
    Signal signal;
    // The first and the last frame quiet: a frame that needs no wide arithmetic before the
    // loud ones, and one after them that passes in either.
    bool quietEnds;
};

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return "l" + std::to_string(info.param.level) +
           (info.param.channels == 2 ? "_stereo_" : "_mono_") +
           fixture::SignalName(info.param.signal) + (info.param.quietEnds ? "_quietends" : "");
}

constexpr std::int32_t kFrameBlocks = 4096;

class WideStage : public testing::TestWithParam<Case> {};

TEST_P(WideStage, FramesThatOverflowInThirtyTwoBitsPassInTheWideArithmetic) {
    const Case& c = GetParam();
    const std::int64_t blocks = 4 * kFrameBlocks - 300;
    const auto seed = static_cast<std::uint32_t>(c.level + c.channels);
    fixture::PcmAudio audio = roundtrip::MakeAudio(c.signal, c.channels, 24, blocks, seed);
    if (c.quietEnds) {
        const fixture::PcmAudio quiet =
            roundtrip::MakeAudio(Signal::QuietSine, c.channels, 24, blocks, seed);
        const auto frameBytes = static_cast<std::ptrdiff_t>(kFrameBlocks * audio.blockAlign());
        std::copy(quiet.data.begin(), quiet.data.begin() + frameBytes, audio.data.begin());
        std::copy(quiet.data.begin() + 3 * frameBytes, quiet.data.end(),
                  audio.data.begin() + 3 * frameBytes);
    }
    testing_support::TempDir dir;

    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "64-bit stage" : "32-bit stage");
        fixture::WriterOptions options;
        options.version = 3990;
        options.level = c.level;
        options.blocksPerFrame = kFrameBlocks;
        options.wideStage = wide;
        std::int64_t overflowFrames = -1;
        const Bytes file = fixture::WriteApe(audio, options, &overflowFrames);
        const std::string path = dir.file(wide ? "wide.ape" : "narrow.ape");
        roundtrip::WriteFile(path, file);
        if (wide) {
            // The audio is loud enough that some frames need the wide arithmetic.
            std::printf("level %d, %d channels, %s: %lld of 4 frames overflow in 32 bits\n",
                        c.level, c.channels, fixture::SignalName(c.signal),
                        static_cast<long long>(overflowFrames));
            EXPECT_GT(overflowFrames, 0);
            if (c.quietEnds) {
                EXPECT_LE(overflowFrames, 2);
            }
        }

        // Whole frames straight into the caller's buffer, and pieces out of a held frame.
        for (const std::int32_t piece : {kFrameBlocks, 1531}) {
            SCOPED_TRACE("pieces of " + std::to_string(piece));
            Opened opened = OpenCounted(path);
            ASSERT_TRUE(opened.decoder);
            Bytes pcm;
            const std::vector<FrameOutcome> frames = DecodeFrames(opened, piece, &pcm);
            ASSERT_EQ(frames.size(), 4U);
            EXPECT_EQ(Count(frames, &FrameOutcome::passed), 4);
            // A frame needs the wide arithmetic exactly where the 32-bit sums overflow.
            EXPECT_EQ(Count(frames, &FrameOutcome::wide), wide ? overflowFrames : 0);
            EXPECT_TRUE(pcm == audio.data) << "the PCM differs from the source";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LoudLevels, WideStage,
                         testing::Values(Case{3000, 1, Signal::WhiteNoise, false},
                                         Case{3000, 2, Signal::WhiteNoise, true},
                                         Case{4000, 1, Signal::WhiteNoise, true},
                                         Case{4000, 2, Signal::SquareClip, false},
                                         Case{5000, 1, Signal::SquareClip, true},
                                         Case{5000, 2, Signal::WhiteNoise, false},
                                         Case{5000, 2, Signal::SquareClip, true}),
                         CaseName);

// A wide file with the bytes in the middle of one frame changed: that frame fails, after no
// more than two decodes of it (the wide one and the 32-bit one), and every other frame passes
// with the source's PCM. Damaged first, the frame comes before any frame has needed the wide
// arithmetic; damaged later, after, when the wide one is tried first.
TEST(WideStageDamage, OnlyTheDamagedFrameFailsInAtMostTwoDecodes) {
    constexpr std::int32_t frameBlocks = 32768;
    const fixture::PcmAudio audio =
        roundtrip::MakeAudio(Signal::WhiteNoise, 2, 24, 4 * frameBlocks, 77);
    fixture::WriterOptions options;
    options.version = 3990;
    options.level = 3000;
    options.blocksPerFrame = frameBlocks;
    options.wideStage = true;
    std::int64_t overflowFrames = 0;
    const Bytes intact = fixture::WriteApe(audio, options, &overflowFrames);
    ASSERT_EQ(overflowFrames, 4);

    testing_support::TempDir dir;
    const std::string intactPath = dir.file("intact.ape");
    roundtrip::WriteFile(intactPath, intact);
    ape::CodecError code = 0;
    ape::ApeSource layout(&code, testing_support::U16(intactPath).c_str(), nullptr);
    ASSERT_EQ(code, 0);
    // The read window's bytes that a decode reads on either side of its frame.
    constexpr std::int64_t kSlack = 2 * 16384;

    for (const std::int32_t damaged : {0, 2}) {
        SCOPED_TRACE("frame " + std::to_string(damaged) + " damaged");
        Bytes file = intact;
        const std::int64_t start = layout.frameOffset(damaged);
        const std::int64_t length = layout.frameLength(damaged);
        ASSERT_GT(length, 1000);
        for (std::int64_t i = start + length / 2; i < start + length / 2 + 16; ++i)
            file[static_cast<std::size_t>(i)] ^= 0x5A;
        const std::string path = dir.file("damaged" + std::to_string(damaged) + ".ape");
        roundtrip::WriteFile(path, file);

        Opened opened = OpenCounted(path);
        ASSERT_TRUE(opened.decoder);
        Bytes pcm;
        const std::vector<FrameOutcome> frames = DecodeFrames(opened, 5000, &pcm);
        ASSERT_EQ(frames.size(), 4U);
        ASSERT_EQ(pcm.size(), audio.data.size());
        const std::size_t frameBytes = static_cast<std::size_t>(frameBlocks) * 6;
        for (std::int32_t f = 0; f < 4; ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            const std::int64_t frameLength = layout.frameLength(f);
            const auto begin = static_cast<std::ptrdiff_t>(frameBytes * f);
            const bool same = std::equal(
                pcm.begin() + begin, pcm.begin() + begin + static_cast<std::ptrdiff_t>(frameBytes),
                audio.data.begin() + begin);
            EXPECT_EQ(frames[f].passed, f != damaged);
            EXPECT_EQ(frames[f].wide, f != damaged);
            EXPECT_EQ(same, f != damaged);
            // Two decodes of a frame that fails, and of the first frame that needs the wide
            // arithmetic; one of every frame after that.
            const int decodes = f == damaged || f == 0 || (damaged == 0 && f == 1) ? 2 : 1;
            EXPECT_LE(frames[f].bytesRead, decodes * frameLength + kSlack);
        }
    }
}

}  // namespace
