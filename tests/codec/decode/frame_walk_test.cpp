// The one walk over frames: the frame of a range position and the blocks left in it, for a
// range that starts inside a frame and one that ends inside one; and a piece of decoding never
// asks a decoder past a frame's end, and says which frame failed.
#include "codec/decode/frame_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(FrameWalk, FramesAndTheirEndsAreThoseOfTheFile) {
    // Frames of 100 blocks; a range from block 250 of the file, 300 blocks long (to 550).
    const ape::FrameLayout range{250, 300, 100};
    const ape::FrameLayout whole{0, 1050, 100};
    const struct {
        const ape::FrameLayout* layout;
        std::int64_t position;
        std::int32_t frame;
        std::int64_t toEnd;
    } cases[] = {
        {&whole, 0, 0, 100},   {&whole, 99, 0, 1},
        {&whole, 100, 1, 100}, {&whole, 1000, 10, 50},  // the last, short frame
        {&whole, 1050, 10, 0},                          // the range's end
        {&range, 0, 2, 50},                             // the range starts in the middle of frame 2
        {&range, 50, 3, 100},  {&range, 250, 5, 50},    // and ends in the middle of frame 5
        {&range, 299, 5, 1},   {&range, 300, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(c.layout->frameOf(c.position), c.frame);
        EXPECT_EQ(c.layout->blocksToFrameEnd(c.position), c.toEnd);
    }
}

// Delivers what it is asked for, one byte per block, and fails the blocks of one frame.
class CountingDecoder final : public ape::Decoder {
public:
    CountingDecoder(std::int64_t start, std::int32_t perFrame, std::int32_t failing)
        : absolute(start), blocksPerFrame(perFrame), failingFrame(failing) {}
    ape::CodecError DecodeBlocks(unsigned char* buffer, std::int32_t blocks,
                                 std::int32_t* retrieved) override {
        asked.push_back(blocks);
        const bool fails = absolute / blocksPerFrame == failingFrame;
        for (std::int32_t i = 0; i < blocks; ++i) buffer[i] = fails ? 0 : 1;
        absolute += blocks;
        *retrieved = blocks;
        return fails ? ape::ErrorGeneral : ape::ErrorSuccess;
    }
    ape::CodecError SeekToBlock(std::int32_t) override { return ape::ErrorSuccess; }
    ape::QueryValue Query(std::int32_t, ape::QueryValue, ape::QueryValue) override { return 0; }
    ape::DecoderFacts decoderFacts() const override { return {}; }
    ape::TagReader* tags() const override { return nullptr; }
    const ape::ApeFileInfo* fileInfo() const override { return nullptr; }

    std::vector<std::int32_t> asked;

private:
    std::int64_t absolute;
    std::int32_t blocksPerFrame;
    std::int32_t failingFrame;
};

TEST(FrameWalk, PiecesStopAtFrameEndsAndNameTheFrameThatFailed) {
    const ape::FrameLayout range{250, 300, 100};
    CountingDecoder decoder(250, 100, 3);
    std::vector<unsigned char> buffer(64);
    std::vector<std::int32_t> frames;
    std::vector<bool> passed;
    std::int64_t position = 0;
    for (;;) {
        const ape::FramePiece piece =
            ape::DecodeFramePiece(decoder, range, position, buffer.data(), 64);
        if (piece.blocks == 0) {
            EXPECT_EQ(piece.code, ape::ErrorSuccess);  // the range's end is no failure
            break;
        }
        frames.push_back(piece.frame);
        passed.push_back(piece.passed());
        position += piece.blocks;
    }
    EXPECT_EQ(position, 300);
    // 50 blocks of frame 2, frames 3 and 4 in pieces of at most 64, 50 blocks of frame 5.
    EXPECT_EQ(decoder.asked, (std::vector<std::int32_t>{50, 64, 36, 64, 36, 50}));
    EXPECT_EQ(frames, (std::vector<std::int32_t>{2, 3, 3, 4, 4, 5}));
    EXPECT_EQ(passed, (std::vector<bool>{true, false, false, true, true, true}));
}

}  // namespace
