// The legacy decoder: the files it accepts, the lazy set-up of its frame reader and buffer,
// delivering blocks out of the buffered frame, and seeking. Each frame is decoded whole and
// checked on its own; a failed frame costs that frame only, delivered as silence.
#include "codec/legacy/legacy_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "codec/container/ape_source.h"

namespace ape {

namespace {

constexpr std::int64_t kMaxFrameBytes = 1 << 26;

bool IsLegacyDecodable(const FileFacts& facts, OpenReport* report) {
    const std::int32_t v = facts.version;
    const std::int32_t level = facts.compressionLevel;
    const auto refuse = [report](std::string which) {
        NoteProblem(report, OpenProblem::Unsupported, std::move(which));
        return false;
    };
    // Versions 3891 to 3899 code their values in a form no legacy reader decodes. The frame
    // length is fixed by the header layout of these versions; it also bounds the buffer.
    if (v > 3920 || (v > 3890 && v < 3900))
        return refuse("version " + std::to_string(v));
    if (level != 1000 && level != 2000 && level != 3000 && level != 4000)
        return refuse("compression level " + std::to_string(level) + " in version " +
                      std::to_string(v));
    if (!facts.checkShape(report))
        return false;
    const std::int64_t frameBytes =
        static_cast<std::int64_t>(facts.blocksPerFrame) * facts.blockAlign;
    if (frameBytes > kMaxFrameBytes)
        return refuse("frames of " + std::to_string(frameBytes) + " bytes");
    return true;
}

}  // namespace

DecoderOrError<LegacyDecoder> LegacyDecoder::Make(std::unique_ptr<ApeSource> source,
                                                  std::int32_t start, std::int32_t finish,
                                                  OpenReport* report) {
    DecoderOrError<LegacyDecoder> made;
    made.error = ErrorGeneral;
    if (!source)
        return made;
    const FileFacts facts = FileFacts::Read(*source);
    if (!IsLegacyDecodable(facts, report))
        return made;
    made.decoder.reset(new LegacyDecoder(std::move(source), facts, start, finish));
    made.error = ErrorSuccess;
    return made;
}

LegacyDecoder::LegacyDecoder(std::unique_ptr<ApeSource> ownedSource, const FileFacts& fileFacts,
                             std::int32_t start, std::int32_t finish)
    : SourceDecoder(std::move(ownedSource), fileFacts, start, finish) {}

LegacyDecoder::~LegacyDecoder() {
    frameReader.close();
}

// The frame reader and the frame buffer; a failure leaves neither.
CodecError LegacyDecoder::build() {
    const CodecError opened = frameReader.open(*source, facts);
    if (opened != ErrorSuccess)
        return opened;
    const std::size_t bytes =
        static_cast<std::size_t>(facts.blocksPerFrame) * static_cast<std::size_t>(facts.blockAlign);
    outputBuffer.reset(new (std::nothrow) unsigned char[bytes]);
    if (!outputBuffer) {
        frameReader.close();
        return ErrorMemory;
    }
    return ErrorSuccess;
}

CodecError LegacyDecoder::DecodeBlocks(unsigned char* buffer, std::int32_t blocks,
                                       std::int32_t* retrieved) {
    if (retrieved != nullptr)
        *retrieved = 0;
    const CodecError init = ready();
    if (init != ErrorSuccess)
        return init;
    // The first call starts at the range's first block. A failed first frame is reported
    // below, when its blocks are delivered.
    if (!positioned)
        seekInside(0);

    const std::int32_t n = std::min(blocks, blockRange.finish() - currentBlock);
    if (n <= 0)
        return ErrorSuccess;
    if (buffer == nullptr)
        return ErrorBadArgument;

    CodecError result = ErrorSuccess;
    const std::int64_t wanted = static_cast<std::int64_t>(n) * facts.blockAlign;
    std::int64_t done = 0;
    while (done < wanted) {
        if (bufferedBytes == 0) {
            bool failed = false;
            const std::int32_t decoded =
                frameReader.decodeFrame(outputBuffer.get(), nextFrame, failed);
            if (decoded == 0)
                break;
            nextFrame += 1;
            bufferedOffset = 0;
            bufferedBytes = decoded * facts.blockAlign;
            bufferedFailed = failed;
        }
        const auto take =
            static_cast<std::int32_t>(std::min<std::int64_t>(wanted - done, bufferedBytes));
        std::memcpy(buffer + done, outputBuffer.get() + bufferedOffset,
                    static_cast<std::size_t>(take));
        done += take;
        bufferedOffset += take;
        bufferedBytes -= take;
        if (bufferedFailed)
            result = ErrorGeneral;
    }
    const auto delivered = static_cast<std::int32_t>(done / facts.blockAlign);
    currentBlock += delivered;
    if (retrieved != nullptr)
        *retrieved = delivered;
    return result;
}

CodecError LegacyDecoder::SeekToBlock(std::int32_t block) {
    const CodecError init = ready();
    if (init != ErrorSuccess)
        return init;
    return seekInside(block);
}

// Decodes the target's frame whole and buffers it from the target on; nothing of what was
// buffered before is reused.
CodecError LegacyDecoder::seekInside(std::int32_t block) {
    positioned = true;
    bufferedOffset = 0;
    bufferedBytes = 0;
    bufferedFailed = false;
    const std::int32_t target = blockRange.seekTarget(block);
    currentBlock = target;
    if (blockRange.empty())
        return ErrorSuccess;

    const std::int32_t frame = target / facts.blocksPerFrame;
    const std::int32_t skip = (target % facts.blocksPerFrame) * facts.blockAlign;
    nextFrame = frame + 1;
    bool failed = false;
    const std::int32_t bytes =
        frameReader.decodeFrame(outputBuffer.get(), frame, failed) * facts.blockAlign;
    bufferedOffset = std::min(skip, bytes);
    bufferedBytes = bytes - bufferedOffset;
    bufferedFailed = failed;
    return failed ? ErrorGeneral : ErrorSuccess;
}

}  // namespace ape
