// Locating and checking legacy frames. Up to version 3800 a frame follows its predecessor at
// the exact bit; later ones start on the next byte boundary, and a frame reached by a jump
// starts on the 4-byte grid of the first frame. Files with a frame CRC carry a CRC-32 of the
// PCM bytes (31 bits of it above 3820, with a special word announced by bit 31); older files
// a checksum of sample magnitudes, whose value 0 marks a silent frame.
#include "codec/legacy/legacy_frame_reader.h"

#include <cstring>
#include <new>

#include "codec/container/ape_file_info.h"
#include "codec/container/ape_source.h"
#include "codec/io/byte_stream.h"
#include "codec/legacy/legacy_sample_writer.h"

namespace ape {

namespace {

constexpr std::uint32_t kSpecialWordFollows = 0x80000000U;
constexpr std::uint32_t kSilentFrame = 0x3;

std::int64_t AsInt32(QueryValue value) {
    return static_cast<std::int32_t>(value);
}

}  // namespace

CodecError LegacyFrameReader::open(ApeSource& file, const FileFacts& fileFacts) {
    if (ready)
        close();
    source = &file;
    facts = fileFacts;
    lastFrame = -1;
    core.reset(new (std::nothrow) LegacyFrameCore);
    if (!core)
        return ErrorMemory;
    const CodecError built = core->open(facts);
    if (built != ErrorSuccess) {
        core.reset();
        return built;
    }
    fileBytes = facts.stream != nullptr ? facts.stream->GetSize() : 0;
    ready = true;
    return ErrorSuccess;
}

void LegacyFrameReader::close() {
    core.reset();
    lastFrame = -1;
    ready = false;
}

std::int32_t LegacyFrameReader::decodeFrame(unsigned char* output, std::int32_t frame,
                                            bool& failed) {
    failed = false;
    if (!ready || frame < 0 || frame >= facts.totalFrames)
        return 0;
    const std::int32_t n = facts.blocksOfFrame(frame);
    if (decodeChecked(output, frame, n)) {
        lastFrame = frame;
        return n;
    }
    // Where the reader stopped means nothing now: the next frame, or this one again, is
    // found through the seek table.
    failed = true;
    lastFrame = -1;
    const std::uint8_t silence = facts.bitsPerSample == 8 ? 128 : 0;
    std::memset(output, silence,
                static_cast<std::size_t>(n) * static_cast<std::size_t>(facts.blockAlign));
    return n;
}

bool LegacyFrameReader::locateFrame(std::int32_t frame) {
    BitReader& reader = core->reader();
    const bool follows = lastFrame != -1 && frame == lastFrame + 1;
    if (follows) {
        if (facts.version > 3800)
            reader.alignToByte();
        return true;
    }
    const std::int64_t p = source->frameOffset(frame);
    const std::int64_t p0 = source->frameOffset(0);
    // An entry before the first frame or past the end of the file starts no frame. One at the
    // very end may: a frame of 3900 or later without a CRC reads no bits at all.
    if (p0 < 0 || p < p0 || p > fileBytes)
        return false;
    if (facts.version <= 3800) {
        const auto bit = static_cast<std::uint32_t>(AsInt32(source->Query(SeekBit, frame)));
        return reader.seekTo(p, bit) == ErrorSuccess;
    }
    const std::int64_t a = (p - p0) % 4;
    return reader.seekTo(p - a, static_cast<std::uint32_t>(8 * a)) == ErrorSuccess;
}

// Every coded value takes at least a bit of the stream, so a frame cannot code more values
// than eight per byte of the whole file; one that claims more is damaged, and is not decoded
// from whatever lies past the end of the data.
bool LegacyFrameReader::codedValuesFit(std::int32_t n, std::uint32_t specialWord) const {
    std::int64_t coded = n;
    if (facts.channels == 2) {
        if ((specialWord & kSilentFrame) == kSilentFrame)
            coded = 0;
        else if ((specialWord & 0x4) == 0)
            coded = 2 * static_cast<std::int64_t>(n);
    } else if ((specialWord & 0x1) != 0) {
        coded = 0;
    }
    return coded <= 8 * (fileBytes + 64);
}

bool LegacyFrameReader::decodeChecked(unsigned char* output, std::int32_t frame, std::int32_t n) {
    if (!locateFrame(frame))
        return false;
    BitReader& reader = core->reader();
    const bool hasCrc = (facts.formatFlags & FlagFrameCrc) != 0;
    std::uint32_t stored;
    std::uint32_t specialWord = 0;
    if (hasCrc) {
        stored = reader.decodeRaw(0, 0, 0);
        if (facts.version > 3820) {
            if ((stored & kSpecialWordFollows) != 0)
                specialWord = reader.decodeRaw(0, 0, 0);
            stored &= ~kSpecialWordFollows;
        }
    } else {
        // A 30-bit checksum above a unary count of its higher bits.
        stored = reader.decodeRaw(1, 30, 0);
        if (stored == 0)
            specialWord = kSilentFrame;
    }
    if (reader.failed() || !codedValuesFit(n, specialWord))
        return false;

    // A length past 32 bits cannot be a frame's: it counts as unknown.
    const std::int64_t length = source->frameLength(frame);
    const std::int32_t frameBytes = length <= INT32_MAX ? static_cast<std::int32_t>(length) : -1;
    if (!core->decodeChannels(n, specialWord, frameBytes))
        return false;
    const std::int32_t* x = core->channelX();
    const std::int32_t* y = facts.channels == 2 ? core->channelY() : nullptr;
    std::uint32_t crc = writeLegacyFrame(x, y, n, facts.format, output, facts.version);
    if (!hasCrc)
        return legacyChecksum(x, y, facts.channels, n) == stored;
    if (facts.version > 3820)
        crc >>= 1;
    return crc == stored;
}

}  // namespace ape
