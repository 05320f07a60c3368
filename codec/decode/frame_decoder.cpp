// The frame decoder: frame start and end, the CRC check, recovery from failed frames, block
// ranges, seeking and the decoder's own queries. The entropy decoding, the predictors and the
// PCM output are the stages' work; this file only drives them, block by block.
#include "codec/decode/frame_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "codec/container/ape_source.h"
#include "codec/decode/crc32.h"
#include "codec/decode/decode_kernels.h"
#include "codec/decode/hot_inline.h"
#include "codec/decode/range_cursor.h"
#include "codec/decode/range_decoder.h"
#include "codec/decode/stage_predictor.h"
#include "codec/decode/stage_predictor_3930.h"
#include "codec/decode/stage_predictor_3950.h"
#include "codec/io/byte_stream.h"

namespace ape {

namespace {

// Blocks decoded per pass when a seek skips into a frame: the scratch buffer stays small
// whatever a frame's length claims to be.
constexpr std::int32_t ScratchBlocks = 4096;

// The largest frame that is decoded whole before any of it is delivered, so that a failed
// check can be followed by a second decode (levels' frames are a few megabytes at most). A
// larger frame of a damaged header decodes as any other file's, without the second decode.
constexpr std::size_t MaxCheckedFrameBytes = std::size_t{64} << 20;

// The bytes of a 16-bit value in memory are the little-endian ones of the output format.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr bool LittleEndianHost = false;
#else
constexpr bool LittleEndianHost = true;
#endif

// Bit 31 of a frame's CRC word announces the special-frame word that follows it.
constexpr std::uint32_t SpecialFrameFollows = 0x80000000u;
constexpr std::uint32_t StereoSilent = 0x3;  // both bits: the stereo frame is silent
constexpr std::uint32_t MonoSilent = 0x1;
constexpr std::uint32_t OnlyXCoded = 0x4;  // stereo: Y is 0, both channels equal X

// Every byte of a silent block, as the sample writer makes (0, 0): unsigned 8-bit silence is
// 128, signed silence is 0.
std::uint8_t SilentByte(const WaveFormatEx& format) {
    return format.wBitsPerSample == 8 ? 128 : 0;
}

// A predictor of the given kind, owned by `holder` from the start; throws when it could not
// get its memory.
template <typename Predictor>
Predictor* BuildPredictor(std::unique_ptr<StagePredictor>& holder, std::int32_t level,
                          std::int32_t version) {
    auto* predictor = new Predictor(level, version);
    holder.reset(predictor);
    if (!predictor->valid())
        throw std::bad_alloc();
    return predictor;
}

}  // namespace

DecoderOrError<FrameDecoder> FrameDecoder::Make(std::unique_ptr<ApeSource> source,
                                                std::int32_t start, std::int32_t finish,
                                                OpenReport* report) {
    DecoderOrError<FrameDecoder> made;
    made.error = ErrorGeneral;
    if (!source)
        return made;
    const FileFacts facts = FileFacts::Read(*source);
    if (facts.version < 3930) {
        NoteProblem(report, OpenProblem::Unsupported,
                    "version " + std::to_string(facts.version) + " is not a current file");
        return made;
    }
    // Refuse what the engine cannot decode now, rather than deliver untouched or garbage
    // output later.
    if (!facts.checkShape(report))
        return made;
    if (!IsSupportedLevel(facts.compressionLevel, facts.version)) {
        NoteProblem(report, OpenProblem::Unsupported,
                    "compression level " + std::to_string(facts.compressionLevel) + " in version " +
                        std::to_string(facts.version));
        return made;
    }
    made.decoder.reset(new FrameDecoder(std::move(source), facts, start, finish));
    made.error = ErrorSuccess;
    return made;
}

FrameDecoder::FrameDecoder(std::unique_ptr<ApeSource> ownedSource, const FileFacts& fileFacts,
                           std::int32_t start, std::int32_t finish)
    : SourceDecoder(std::move(ownedSource), fileFacts, start, finish) {}

FrameDecoder::~FrameDecoder() {
    predictorY.reset();
    predictorX.reset();
    reader.reset();
}

CodecError FrameDecoder::build() {
    CodecError failure = ErrorSuccess;
    try {
        const std::int32_t level = facts.compressionLevel;
        const std::int32_t version = facts.version;
        auto* decoder = new RangeDecoder(facts.stream, version);
        reader.reset(decoder);
        if (!decoder->valid())
            throw std::bad_alloc();
        rangeDecoder = decoder;
        crcKernel = ActiveKernels().crc32;
        if (version >= 3950) {
            x3950 = BuildPredictor<StagePredictor3950>(predictorX, level, version);
            y3950 = BuildPredictor<StagePredictor3950>(predictorY, level, version);
            wideCapable = facts.format.wBitsPerSample > 16;
        } else {
            x3930 = BuildPredictor<StagePredictor3930>(predictorX, level, version);
            y3930 = BuildPredictor<StagePredictor3930>(predictorY, level, version);
        }
        scratch.resize(static_cast<std::size_t>(ScratchBlocks) *
                       static_cast<std::size_t>(facts.blockAlign));
    } catch (const std::bad_alloc&) {
        failure = ErrorMemory;
    } catch (...) {
        failure = ErrorGeneral;
    }
    if (failure != ErrorSuccess) {
        rangeDecoder = nullptr;
        x3930 = y3930 = nullptr;
        x3950 = y3950 = nullptr;
        predictorY.reset();
        predictorX.reset();
        reader.reset();
        return failure;
    }
    fileBytes = std::max<std::int64_t>(facts.stream->GetSize(), 0);
    return ErrorSuccess;
}

// The first position is the range's first block; a failure to reach it is the first call's
// result, and decoding goes on from there as after any failed seek.
CodecError FrameDecoder::start() {
    return seekInside(0);
}

CodecError FrameDecoder::DecodeBlocks(unsigned char* buffer, std::int32_t blocks,
                                      std::int32_t* retrieved) {
    if (retrieved != nullptr)
        *retrieved = 0;
    const CodecError init = ready();
    if (init != ErrorSuccess)
        return init;

    std::int32_t n = std::min(blocks, blockRange.finish() - currentBlock);
    if (n <= 0)
        return ErrorSuccess;
    if (buffer == nullptr)
        return ErrorBadArgument;
    const CodecError result = decodeInto(buffer, n);
    currentBlock += n;
    if (retrieved != nullptr)
        *retrieved = n;
    return result;
}

CodecError FrameDecoder::SeekToBlock(std::int32_t block) {
    const CodecError init = ready();
    if (init != ErrorSuccess)
        return init;
    return seekInside(block);
}

CodecError FrameDecoder::seekInside(std::int32_t block) {
    const std::int32_t target = blockRange.seekTarget(block);
    if (blockRange.empty()) {
        // An empty range: nothing to position at, nothing will be decoded.
        currentBlock = blockRange.start();
        return ErrorSuccess;
    }

    const auto frame = static_cast<std::int32_t>(target / facts.blocksPerFrame);
    std::int32_t skip = static_cast<std::int32_t>(target % facts.blocksPerFrame);
    currentFrame = frame;
    frameChecked = false;
    frameHeld = false;
    const CodecError positioned = positionAtFrame(frame);
    if (positioned != ErrorSuccess) {
        // The reader's position is unknown now. Stay at the current block, and make what is
        // left of its frame silent; the next frame is found through the seek table again.
        currentFrame = currentBlock / facts.blocksPerFrame;
        blockInFrame = currentBlock % facts.blocksPerFrame;
        frameFailed = true;
        frameUnreadable = blockInFrame == 0;
        return positioned;
    }
    blockInFrame = 0;

    // Decode the blocks before the target inside its frame, and drop them. Once the frame
    // has failed, the rest of it is silence: nothing is left to decode. A silent frame is
    // silence throughout: its check runs over the skipped bytes without their being written,
    // so that a header claiming a silent frame of billions of blocks cannot stall a seek. A
    // frame decoded and checked whole at its start is skipped into at once.
    while (skip > 0) {
        if (blockInFrame > 0 && (frameChecked || frameFailed || mode == FrameMode::Silent)) {
            if (!frameFailed && !frameChecked)
                crc = Crc32Repeat(crc, SilentByte(facts.format),
                                  static_cast<std::uint64_t>(skip) *
                                      static_cast<std::uint64_t>(facts.blockAlign));
            blockInFrame += skip;
            break;
        }
        const std::int32_t part = std::min(skip, ScratchBlocks);
        decodeInto(scratch.data(), part);
        skip -= part;
    }
    currentBlock = static_cast<std::int32_t>(target);
    return ErrorSuccess;
}

CodecError FrameDecoder::positionAtFrame(std::int32_t frame) {
    frameUnreadable = false;
    const std::int64_t p = source->frameOffset(frame);
    const std::int64_t p0 = source->frameOffset(0);
    const std::int64_t size = fileBytes;
    // A seek-table entry before the first frame or at or past the end of the file cannot
    // start a frame: the frame fails without being read, and decodes as silence.
    if (frame < 0 || frame >= facts.totalFrames || p0 < 0 || p < p0 || p >= size) {
        frameUnreadable = true;
        return ErrorSuccess;
    }
    // The reader's 32-bit words lie on a grid that starts at the first frame.
    const std::int64_t a = (p - p0) % 4;
    return reader->seekTo(p - a, static_cast<std::uint32_t>(8 * a));
}

void FrameDecoder::beginFrame() {
    crc = 0xFFFFFFFFu;
    frameFailed = false;
    frameChecked = false;
    frameHeld = false;
    frameWide = false;
    lastX = 0;
    if (frameUnreadable) {
        frameUnreadable = false;
        frameFailed = true;
        return;
    }
    storedCrc = rangeDecoder->decodeRaw(0, 0, 0);
    frameFlags = 0;
    if ((storedCrc & SpecialFrameFollows) != 0)
        frameFlags = rangeDecoder->decodeRaw(0, 0, 0);
    storedCrc &= ~SpecialFrameFollows;

    predictorX->restart();
    predictorY->restart();
    rangeDecoder->resetState(stateX);
    rangeDecoder->resetState(stateY);
    rangeDecoder->startFrame();

    if (facts.format.nChannels == 2) {
        if ((frameFlags & StereoSilent) == StereoSilent)
            mode = FrameMode::Silent;
        else if ((frameFlags & OnlyXCoded) != 0)
            mode = FrameMode::XOnly;
        else
            mode = facts.version >= 3950 ? FrameMode::Stereo3950 : FrameMode::Stereo3930;
    } else {
        mode = (frameFlags & MonoSilent) != 0 ? FrameMode::Silent : FrameMode::XOnly;
    }

    // Every coded value takes more than two bits of the stream, so a frame cannot code more
    // values than eight per byte of the whole file. A frame that claims more is damaged, and
    // is not decoded from whatever lies past the end of the data.
    if (mode != FrameMode::Silent) {
        const std::int64_t perBlock =
            (mode == FrameMode::Stereo3930 || mode == FrameMode::Stereo3950) ? 2 : 1;
        if (perBlock * facts.blocksOfFrame(currentFrame) > 8 * (fileBytes + 64))
            frameFailed = true;
    }
}

bool FrameDecoder::frameChecksOut() {
    rangeDecoder->finishFrame();
    const std::uint32_t computed = (crc ^ 0xFFFFFFFFu) >> 1;
    return computed == storedCrc && !rangeDecoder->failed();
}

void FrameDecoder::endFrame(CodecError& result) {
    currentFrame += 1;
    blockInFrame = 0;
    if (!frameFailed && !frameChecked && !frameChecksOut()) {
        frameFailed = true;
        result = ErrorGeneral;
    }
    // After a failure the bit position means nothing: find the next frame in the seek table.
    if (frameFailed)
        positionAtFrame(currentFrame);
}

bool FrameDecoder::decodeWholeFrame(unsigned char* output, std::int32_t blocks) {
    const std::int32_t done = decodeCoded(output, blocks);
    if (done < blocks) {
        // As a frame decoded piece by piece: silence from the block that failed.
        writeSilence(output + static_cast<std::size_t>(done) * facts.blockAlign, blocks - done);
        return false;
    }
    return frameChecksOut();
}

// Right after beginFrame() of a coded frame of a file that may need the wide arithmetic: the
// whole frame is decoded and checked before any of it is delivered. When the check fails, the
// frame is decoded again from its start in the other arithmetic of the stage; when that passes,
// its blocks are the frame's, and otherwise the frame stays the damaged one of the first
// decode. Only a failed check costs the second decode, so passing frames cost one, as in every
// other file. The blocks go to `direct` when given (room for the whole frame), else to
// heldFrame. False, with nothing decoded, for a frame too large to hold.
bool FrameDecoder::decodeCheckedFrame(unsigned char* direct) {
    const std::int32_t blocks = facts.blocksOfFrame(currentFrame);
    const std::size_t bytes =
        static_cast<std::size_t>(blocks) * static_cast<std::size_t>(facts.blockAlign);
    if (blocks <= 0 || bytes > MaxCheckedFrameBytes)
        return false;
    try {
        if (direct == nullptr)
            heldFrame.resize(bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    unsigned char* const first = direct != nullptr ? direct : heldFrame.data();
    useWide = wideFirst;
    bool passed = decodeWholeFrame(first, blocks);
    bool wide = useWide;
    // A frame decoded in the wide arithmetic where the 32-bit one would have given the same
    // blocks did not need it.
    const auto parted = [this] {
        return x3950->wideStageState().overflowed || y3950->wideStageState().overflowed;
    };
    bool needed = wide && parted();
    if (!passed) {
        bool room = true;
        try {
            retryFrame.resize(bytes);
        } catch (const std::bad_alloc&) {
            room = false;
        }
        if (room && positionAtFrame(currentFrame) == ErrorSuccess && !frameUnreadable) {
            beginFrame();
            useWide = !wideFirst;
            if (!frameFailed && decodeWholeFrame(retryFrame.data(), blocks)) {
                std::memcpy(first, retryFrame.data(), bytes);
                passed = true;
                wide = useWide;
                needed = wide;
                wideFirst = wideFirst || wide;
            }
        }
    }
    useWide = false;
    frameFailed = !passed;
    frameWide = passed && needed;
    frameChecked = true;
    frameHeld = direct == nullptr;
    return true;
}

CodecError FrameDecoder::decodeInto(unsigned char* output, std::int32_t count) {
    CodecError result = ErrorSuccess;
    std::int32_t remaining = count;
    while (remaining > 0) {
        const std::int32_t frameBlocks = facts.blocksOfFrame(currentFrame);
        if (blockInFrame == 0) {
            beginFrame();
            if (wideCapable && !frameFailed && mode != FrameMode::Silent)
                decodeCheckedFrame(remaining >= frameBlocks ? output : nullptr);
        }
        const std::int32_t k = std::min(remaining, frameBlocks - blockInFrame);
        if (k <= 0) {
            // Cannot happen while the block counts agree (checked at construction); never
            // loop on it, and never leave the caller's bytes undefined.
            writeSilence(output, remaining);
            return ErrorGeneral;
        }
        if (frameChecked) {
            // Decoded and checked already: in place, or copied out of the held frame.
            const auto align = static_cast<std::size_t>(facts.blockAlign);
            if (frameHeld)
                std::memcpy(output,
                            heldFrame.data() + static_cast<std::size_t>(blockInFrame) * align,
                            static_cast<std::size_t>(k) * align);
            if (frameFailed)
                result = ErrorGeneral;
            blockInFrame += k;
            output += static_cast<std::size_t>(k) * align;
            remaining -= k;
        } else if (frameFailed) {
            writeSilence(output, k);
            result = ErrorGeneral;
            blockInFrame += k;
            output += static_cast<std::size_t>(k) * static_cast<std::size_t>(facts.blockAlign);
            remaining -= k;
        } else {
            const std::int32_t done = decodeCoded(output, k);
            blockInFrame += done;
            output += static_cast<std::size_t>(done) * static_cast<std::size_t>(facts.blockAlign);
            remaining -= done;
            if (done < k) {
                // The failed block and the rest of the frame come out silent on the next pass.
                // A frame that fails at its first block must not be begun again there: that
                // would read a new frame header from the middle of the damaged data.
                frameFailed = true;
                frameUnreadable = blockInFrame == 0;
                result = ErrorGeneral;
                continue;
            }
        }
        // Every frame is checked once all its blocks are out, the file's last one included.
        if (blockInFrame == frameBlocks)
            endFrame(result);
    }
    return result;
}

void FrameDecoder::writeSilence(unsigned char* output, std::int32_t count) {
    std::memset(output, SilentByte(facts.format),
                static_cast<std::size_t>(count) * static_cast<std::size_t>(facts.blockAlign));
}

std::int32_t FrameDecoder::decodeCoded(unsigned char* output, std::int32_t count) {
    // The predictors of 3930 serve versions below 3950 only, which code their values with
    // scaled extra bits.
    if (x3930 != nullptr)
        return decodeWith<StagePredictor3930, ResidualCoding::ScaledBits, false>(*x3930, *y3930,
                                                                                 output, count);
    const bool pivot = ResidualCodingOf(facts.version) == ResidualCoding::Pivot;
    if (useWide)
        return pivot ? decodeWith<StagePredictor3950, ResidualCoding::Pivot, true>(*x3950, *y3950,
                                                                                   output, count)
                     : decodeWith<StagePredictor3950, ResidualCoding::ScaledBits, true>(
                           *x3950, *y3950, output, count);
    if (pivot)
        return decodeWith<StagePredictor3950, ResidualCoding::Pivot, false>(*x3950, *y3950, output,
                                                                            count);
    return decodeWith<StagePredictor3950, ResidualCoding::ScaledBits, false>(*x3950, *y3950, output,
                                                                             count);
}

template <typename Predictor, ResidualCoding Coding, bool Wide>
std::int32_t FrameDecoder::decodeWith(Predictor& px, Predictor& py, unsigned char* output,
                                      std::int32_t count) {
    switch (mode) {
        case FrameMode::Silent:
            return decodeLoop<Predictor, Coding, FrameMode::Silent, Wide>(px, py, output, count);
        case FrameMode::XOnly:
            return decodeLoop<Predictor, Coding, FrameMode::XOnly, Wide>(px, py, output, count);
        case FrameMode::Stereo3930:
            return decodeLoop<Predictor, Coding, FrameMode::Stereo3930, Wide>(px, py, output,
                                                                              count);
        case FrameMode::Stereo3950:
            return decodeLoop<Predictor, Coding, FrameMode::Stereo3950, Wide>(px, py, output,
                                                                              count);
    }
    return 0;
}

// The block loop, a batch of blocks at a time. The residuals of a batch are decoded while the
// batch before it is predicted and written, block by block: the range decoder's chain (value
// after value) and the predictors' chain (block after block) meet in every pass of that loop,
// independent of each other, and the processor overlaps them. Between the two, the NN
// filters of each channel run over a whole batch at once, their state in registers or in the
// first-level cache. Every call is to a final class, so none is virtual, and nothing is
// allocated. The bytes are checked a batch at a time, while they are still in the cache, by
// the CRC kernel. Returns the blocks written; fewer than `count` means that the next block
// failed (a value that could not be decoded, or a 16-bit stereo sample out of range) and was
// not written. (Residuals decoded past a failed block are of no use: the frame has failed.)
template <typename Predictor, ResidualCoding Coding, FrameDecoder::FrameMode Mode, bool Wide>
std::int32_t FrameDecoder::decodeLoop(Predictor& px, Predictor& py, unsigned char* output,
                                      std::int32_t count) {
    RangeCursor range(*rangeDecoder);
    const WaveFormatEx outputFormat = facts.format;
    const std::size_t step = static_cast<std::size_t>(facts.blockAlign);
    const std::size_t checkedBytes =
        static_cast<std::size_t>(SampleWriter::BlockBytes(facts.format));
    AdaptiveState sx = stateX;
    AdaptiveState sy = stateY;
    std::uint32_t runningCrc = crc;
    std::int32_t cross = lastX;
    // The predictors' stages as locals, given back at the end: stores into the residual and
    // output buffers cannot touch a local whose address is never taken, so their state stays
    // in registers from block to block, rather than being stored and loaded again each time.
    auto stageX = px.template stageOf<Wide>();
    auto stageY = py.template stageOf<Wide>();
    // 16-bit stereo output goes through a 16-bit array, copied out a batch at a time: stores
    // of 16-bit values cannot touch the predictors' 32-bit state, so the compiler need not
    // reload it after every block, as it must after byte stores into the caller's buffer.
    const bool staging =
        LittleEndianHost && outputFormat.nChannels == 2 && outputFormat.wBitsPerSample == 16;

    // One block's residuals into slot j of batch buffer b, in stream order: Y then X from
    // 3950, X then Y before, X alone; false when a value could not be decoded.
    auto decodeBlock = [&](int b, std::int32_t j) APE_HOT_INLINE_LAMBDA {
        if constexpr (Mode == FrameMode::XOnly) {
            residualsX[b][j] = range.decode<Coding>(sx);
        } else if constexpr (Mode == FrameMode::Stereo3950) {
            residualsY[b][j] = range.decode<Coding>(sy);
            residualsX[b][j] = range.decode<Coding>(sx);
        } else if constexpr (Mode == FrameMode::Stereo3930) {
            residualsX[b][j] = range.decode<Coding>(sx);
            residualsY[b][j] = range.decode<Coding>(sy);
        }
        return !range.failed();
    };
    auto filterBatch = [&](int b, std::int32_t blocks) {
        if constexpr (Mode != FrameMode::Silent) {
            px.filterRun(residualsX[b], blocks);
            if constexpr (Mode != FrameMode::XOnly)
                py.filterRun(residualsY[b], blocks);
        }
    };

    // The first batch alone; then each pass writes batch `current` while decoding the next.
    int current = 0;
    std::int32_t size = std::min(count, BatchBlocks);  // blocks asked of the current batch
    std::int32_t ready = 0;                            // of which decoded
    while (ready < size && decodeBlock(current, ready)) ++ready;
    filterBatch(current, ready);

    std::int32_t done = 0;
    while (true) {
        const int next = 1 - current;
        const std::int32_t nextSize =
            ready == size ? std::min(count - done - size, BatchBlocks) : 0;
        std::int32_t nextReady = 0;
        bool decoding = nextSize > 0;
        unsigned char* const batchStart = output;
        std::int32_t written = 0;
        for (; written < ready; ++written) {
            if (decoding) {
                decoding = decodeBlock(next, nextReady);
                nextReady += decoding ? 1 : 0;
                decoding = decoding && nextReady < nextSize;
            }
            std::int32_t x = 0;
            std::int32_t y = 0;
            if constexpr (Mode == FrameMode::XOnly) {
                x = stageX.predict(residualsX[current][written], 0);
            } else if constexpr (Mode == FrameMode::Stereo3950) {
                // Y predicts from the previous block's X, and X from this Y.
                y = stageY.predict(residualsY[current][written], cross);
                x = stageX.predict(residualsX[current][written], y);
                cross = x;
            } else if constexpr (Mode == FrameMode::Stereo3930) {
                x = stageX.predict(residualsX[current][written], 0);
                y = stageY.predict(residualsY[current][written], 0);
            }
            if (staging) {
                if (!SampleWriter::stereo16(x, y, stagedPairs + 2 * written))
                    break;
            } else if (!writer.storeBlock(x, y, outputFormat, output)) {
                break;
            }
            output += step;
        }
        if (staging)
            std::memcpy(batchStart, stagedPairs, static_cast<std::size_t>(written) * 4U);
        runningCrc =
            crcKernel(runningCrc, batchStart, static_cast<std::size_t>(written) * checkedBytes);
        done += written;
        if (written < size || nextSize == 0)
            break;
        // What the pass left undecoded of the next batch (when it was longer than this one).
        while (decoding && nextReady < nextSize) {
            decoding = decodeBlock(next, nextReady);
            nextReady += decoding ? 1 : 0;
        }
        filterBatch(next, nextReady);
        current = next;
        size = nextSize;
        ready = nextReady;
    }
    range.giveBack();
    px.template stageOf<Wide>() = stageX;
    py.template stageOf<Wide>() = stageY;
    stateX = sx;
    stateY = sy;
    crc = runningCrc;
    lastX = cross;
    return done;
}

}  // namespace ape
