// The facts and checks shared by the decoders, and the queries about a block range: times
// from block counts, the average bitrate estimated from the frames a range touches, and the
// 44-byte WAV header that describes a range's PCM.
#include "codec/decode/decoder_range.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "codec/container/ape_source.h"
#include "codec/io/byte_stream.h"

namespace ape {

namespace {

// Milliseconds of `blocks` at a positive `sampleRate`, truncated, held within 32 bits.
QueryValue Milliseconds(double blocks, std::int32_t sampleRate) {
    // The product is formed in double, where a 32-bit block count times 1000 is still exact. At
    // 44100 Hz, 44101 blocks give 1000.02 and come out as 1000.
    const double ms = blocks * 1000.0 / sampleRate;
    // The bound is tested before the cast because converting a double too large for the integer
    // type is undefined.
    return ms >= 2147483647.0 ? INT32_MAX : static_cast<QueryValue>(ms);
}

}  // namespace

// Copies the header record without judging it, so the values may be impossible until checkShape
// has passed.
FileFacts FileFacts::Read(const ApeSource& source) {
    const ApeFileInfo& info = source.fileInfo();
    FileFacts facts;
    facts.version = info.version;
    facts.compressionLevel = info.compressionLevel;
    facts.formatFlags = info.formatFlags;
    facts.sampleRate = info.sampleRate;
    facts.channels = info.channels;
    facts.bitsPerSample = info.bitsPerSample;
    facts.blockAlign = info.blockAlign;
    facts.blocksPerFrame = info.blocksPerFrame;
    facts.finalFrameBlocks = info.finalFrameBlocks;
    facts.totalFrames = info.totalFrames;
    facts.totalBlocks = info.totalBlocks;
    FillWaveFormatEx(&facts.format, facts.sampleRate, facts.bitsPerSample, facts.channels);
    // A plain pointer that the facts never release; it may be null, which checkShape refuses.
    facts.stream = source.byteStream();
    return facts;
}

// The checks run from simple fields to derived ones, and the first failure ends them. Later lines
// rely on earlier ones: the block align product is small because channels and bits are already
// bounded.
bool FileFacts::checkShape(OpenReport* report) const {
    // Returns false in every case, so a check can note its problem and leave in one statement. The
    // report may be null, as hasDecodableShape passes it.
    const auto refuse = [report](OpenProblem problem, std::string which) {
        NoteProblem(report, problem, std::move(which));
        return false;
    };
    const auto number = [](std::int64_t value) { return std::to_string(value); };
    if (channels != 1 && channels != 2)
        return refuse(OpenProblem::Unsupported, number(channels) + " channels");
    if (bitsPerSample != 8 && bitsPerSample != 16 && bitsPerSample != 24)
        return refuse(OpenProblem::Unsupported, number(bitsPerSample) + " bits per sample");
    // For 24-bit stereo the align must be 2 * 3 = 6. Buffer offsets and silence lengths are
    // computed from it.
    if (blockAlign != channels * (bitsPerSample / 8) || format.nChannels != channels ||
        format.wBitsPerSample != bitsPerSample || format.nBlockAlign != blockAlign)
        return refuse(OpenProblem::ImpossibleField, "a block align of " + number(blockAlign));
    if (sampleRate <= 0)
        return refuse(OpenProblem::ImpossibleField, "a sample rate of " + number(sampleRate));
    // Seeking and the average bitrate divide by this count, so zero must not get through.
    if (blocksPerFrame <= 0)
        return refuse(OpenProblem::ImpossibleField, number(blocksPerFrame) + " blocks per frame");
    if (totalFrames < 0)
        return refuse(OpenProblem::ImpossibleField, "a frame count of " + number(totalFrames));
    // A file without frames has no last frame, so its finalFrameBlocks is not looked at.
    if (totalFrames != 0 && (finalFrameBlocks < 1 || finalFrameBlocks > blocksPerFrame))
        return refuse(OpenProblem::ImpossibleField, number(finalFrameBlocks) +
                                                        " blocks in the last frame, of " +
                                                        number(blocksPerFrame) + " per frame");
    // 30000 frames of 73728 blocks with 1000 in the last make 2211767272, which no 32-bit total
    // can equal, so such a header is refused. With no frames the total must be 0.
    const std::int64_t expectedBlocks =
        totalFrames > 0
            ? static_cast<std::int64_t>(totalFrames - 1) * blocksPerFrame + finalFrameBlocks
            : 0;
    if (expectedBlocks != totalBlocks)
        return refuse(OpenProblem::ImpossibleField,
                      number(expectedBlocks) + " blocks in all, more than a file can count");
    if (stream == nullptr)
        return refuse(OpenProblem::Failed, "no stream to read");
    return true;
}

// With 1000 blocks in the file, (600, 200) becomes the empty range [600, 600), and (0, -1) becomes
// the whole file.
void BlockRange::set(std::int32_t start, std::int32_t finish, std::int32_t totalBlocks) {
    startBlock = std::min(std::max(start, 0), totalBlocks);
    finishBlock = (finish < 0 || finish > totalBlocks) ? totalBlocks : finish;
    finishBlock = std::max(finishBlock, startBlock);
    // Decided from the clamped values: bounds that cover the whole file do not count as a range,
    // and the source then answers the header queries.
    isRange = startBlock != 0 || finishBlock != totalBlocks;
}

std::int32_t BlockRange::seekTarget(std::int32_t block) const {
    // Widened first, since a large `block` plus the start can pass 32 bits. In the range [100,
    // 500), 450 gives 550 and lands on 499, while -5 gives 95 and lands on 100.
    std::int64_t target = static_cast<std::int64_t>(block) + startBlock;
    if (target >= finishBlock)
        target = static_cast<std::int64_t>(finishBlock) - 1;
    // Comes after the upper clamp so that an empty range, where the last block would be start - 1,
    // still yields its start.
    if (target < startBlock)
        target = startBlock;
    return static_cast<std::int32_t>(target);
}

// Works in two steps: fields answered for every file, then fields answered only for a true range.
// On false, *result is left as it was and FrameDecoder::Query passes the field on to the source.
bool BlockRange::answer(ApeSource& source, const FileFacts& facts, std::int32_t currentBlock,
                        std::int32_t bitrateFrame, std::int32_t field, QueryValue param1,
                        QueryValue param2, QueryValue* result) const {
    const std::int32_t rate = facts.sampleRate;
    switch (field) {
        // Relative to the range's start, the same counting that seekTarget takes.
        case DecodeCurrentBlock:
            *result = static_cast<QueryValue>(currentBlock) - startBlock;
            return true;
        case DecodeCurrentMs:
            // The absolute block: a range's time runs from the start of the file.
            *result = rate <= 0 ? 0 : Milliseconds(currentBlock, rate);
            return true;
        case DecodeTotalBlocks:
            *result = static_cast<QueryValue>(finishBlock) - startBlock;
            return true;
        case DecodeLengthMs:
            *result =
                rate <= 0 ? 0 : Milliseconds(static_cast<double>(finishBlock) - startBlock, rate);
            return true;
        case DecodeCurrentBitrate:
            *result = source.Query(FrameBitrate, bitrateFrame);
            return true;
        case DecodeAverageBitrate:
            *result = isRange ? averageBitrate(source, facts) : source.Query(AverageBitrate);
            return true;
        default:
            break;
    }
    // For a whole file the WAV header and trailing data are the source's to give.
    if (!isRange)
        return false;
    // A range is a WAV file of its own: a 44-byte header, no trailing data.
    switch (field) {
        case WavHeaderBytes:
            *result = kWaveHeaderSize;
            return true;
        // For the data query, 0 means success with nothing written, so CopyWavTrailer returns true
        // and leaves the buffer untouched.
        case WavTrailingBytes:
        case WavTrailingData:
            *result = 0;
            return true;
        case WavHeaderData:
            *result = wavHeader(facts, param1, param2);
            return true;
        default:
            return false;
    }
}

// The average bitrate of a range, estimated from the sizes of the frames it touches. The
// products are formed in 64 bits: a frame's bytes times a block count passes 32 bits easily.
QueryValue BlockRange::averageBitrate(ApeSource& source, const FileFacts& facts) const {
    const std::int64_t bpf = facts.blocksPerFrame;
    const std::int64_t first = startBlock / bpf;
    const std::int64_t last = (static_cast<std::int64_t>(finishBlock) + bpf - 1) / bpf;
    auto frameBytes = [&source](std::int64_t frame) { return source.frameLength(frame); };
    std::int64_t bytes = frameBytes(first) * (startBlock % bpf) / bpf;
    if (last != first)
        bytes += frameBytes(last) * (finishBlock % bpf) / bpf;
    for (std::int64_t i = first + 1; i < last && i < facts.totalFrames; ++i) bytes += frameBytes(i);
    // Must precede the call below, which divides by the rate.
    if (facts.sampleRate <= 0)
        return 0;
    const std::int64_t ms =
        Milliseconds(static_cast<double>(finishBlock) - startBlock, facts.sampleRate);
    // An empty range or one shorter than a millisecond, such as 44 blocks at 44100 Hz, truncates
    // to 0 and would divide by zero below.
    if (ms == 0)
        return 0;
    // Bits per millisecond are kilobits per second: 1000000 bytes over 60000 ms give 133.
    return static_cast<QueryValue>(std::clamp<std::int64_t>(bytes * 8 / ms, INT32_MIN, INT32_MAX));
}

// The 44-byte WAV header of a range: the file's format, the range's PCM bytes, no trailer.
QueryValue BlockRange::wavHeader(const FileFacts& facts, QueryValue destination,
                                 QueryValue capacity) const {
    // Both arguments are checked before anything is written. CopyWavHeader turns the -1 into
    // false.
    if (static_cast<std::uintptr_t>(capacity) < static_cast<std::uintptr_t>(kWaveHeaderSize) ||
        destination == 0)
        return -1;
    // Widened before multiplying: 400000000 blocks of 6 bytes are 2400000000 bytes, which the
    // limit below lowers to 2147483611.
    std::int64_t dataBytes = static_cast<std::int64_t>(facts.blockAlign) *
                             (static_cast<std::int64_t>(finishBlock) - startBlock);
    // The header's sizes are 32-bit; keep the RIFF size (data + 36) representable.
    dataBytes = std::min<std::int64_t>(dataBytes, INT32_MAX - 36);
    unsigned char header[kWaveHeaderSize];
    FillWaveHeader(header, static_cast<std::int32_t>(dataBytes), &facts.format, 0);
    // The destination is an address carried as an integer; the capacity check above ensures that
    // all 44 bytes fit.
    std::memcpy(reinterpret_cast<void*>(destination), header, sizeof header);
    return 0;
}

}  // namespace ape
