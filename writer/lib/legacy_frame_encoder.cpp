// Legacy frame encoder. A frame is its check word (and special word), then one segment per
// coded channel: up to 3890 codes of the bit reader, preceded at level 4000 below 3800 by the
// channel's offsets; from 3900 a range-coded run each, whose last two bytes are also the first
// two of whatever follows (the reader steps back 16 bits after every run).
#include "writer/lib/legacy_frame_encoder.h"

#include <algorithm>
#include <stdexcept>

#include "writer/lib/frame_crc32.h"
#include "writer/lib/legacy_bit_writer.h"
#include "writer/lib/legacy_predictor_encoder.h"
#include "writer/lib/legacy_sample_form.h"
#include "writer/lib/range_encoder.h"

namespace fixture {
namespace {

struct LegacyHead {
    std::uint32_t checkWord = 0;  // the CRC word as stored, or the checksum
    std::uint32_t special = 0;    // the special word as the reader takes it
    bool storesSpecial = false;   // a second word follows the CRC word
};

bool AllZero(const LegacySamples& v) {
    return std::all_of(v.begin(), v.end(), [](std::int32_t s) { return s == 0; });
}

LegacyHead Analyse(const StreamFormat& format, const LegacyFrameOptions& options,
                   const LegacyChannels& channels, const std::uint8_t* bytes, std::size_t size,
                   bool damage) {
    const bool stereo = format.channels == 2;
    const bool silent = AllZero(channels.x) && AllZero(channels.y);
    LegacyHead head;
    if (!options.frameCrc) {
        // No special word is stored: a checksum of 0 stands for a silent frame. From 3900 the
        // reader takes no checksum at all, so every frame is silent there.
        const std::uint32_t sum = format.version >= 3900 ? 0 : LegacyChecksum(channels);
        if (sum == 0 && !silent)
            throw std::runtime_error(format.version >= 3900
                                         ? "frames without a CRC carry no audio from 3900 on"
                                         : "a frame's checksum wraps to 0");
        head.special = sum == 0 ? 3 : 0;
        head.checkWord = sum;
        if (damage) {
            if (format.version >= 3900)
                throw std::invalid_argument("frames without a CRC have no check to damage");
            head.checkWord = (sum ^ 1U) != 0 ? sum ^ 1U : sum ^ 2U;
        }
        return head;
    }
    const std::uint32_t crc = Crc32(bytes, size);
    if (format.version <= 3820) {
        head.checkWord = crc ^ (damage ? 1U : 0U);  // all 32 bits, and never a special word
        return head;
    }
    if (silent)
        head.special = stereo ? 3 : 1;
    else if (stereo && AllZero(channels.y))
        head.special = 4;  // equal channels: only X is coded
    head.storesSpecial = head.special != 0;
    // From 3821 the word holds the CRC shifted right by one, and bit 31 flags a special word.
    head.checkWord = ((crc >> 1) ^ (damage ? 1U : 0U)) | (head.storesSpecial ? 0x80000000U : 0U);
    return head;
}

void PutHead(LegacyBitWriter& w, const StreamFormat& format, const LegacyFrameOptions& options,
             const LegacyHead& head) {
    if (options.frameCrc) {
        w.putBits(head.checkWord, 32);
        if (head.storesSpecial)
            w.putBits(head.special, 32);
    } else if (format.version < 3900) {
        // A unary count of the top two bits, then the low 30.
        w.putUnary(head.checkWord >> 30);
        w.putBits(head.checkWord & 0x3FFFFFFFU, 30);
    }
}

// The channel arrays the reader decodes for this special word, in stream order.
std::vector<const LegacySamples*> CodedChannels(const StreamFormat& format,
                                                const LegacyChannels& channels,
                                                std::uint32_t special) {
    if (format.channels == 2) {
        if ((special & 3U) == 3U)
            return {};
        if (special & 4U)
            return {&channels.x};
        return {&channels.x, &channels.y};
    }
    if (special & 1U)
        return {};
    return {&channels.x};
}

void PutBitSegment(LegacyBitWriter& w, const StreamFormat& format, const LegacySamples& samples,
                   std::uint32_t seed, LegacyFrameStats& stats) {
    Level4000Offsets offsets;
    const bool useOffsets = LegacyUsesOffsets(format.level, format.version);
    if (useOffsets) {
        offsets = ChooseLevel4000Offsets(format.version, seed);
        const OffsetFieldWidths widths = Level4000FieldWidths(format.version);
        w.putBits(static_cast<std::uint32_t>(offsets.count), widths.countBits);
        for (int j = 0; j <= offsets.count; ++j) {
            w.putBits(static_cast<std::uint32_t>(offsets.offsetsB[static_cast<std::size_t>(j)]),
                      widths.offsetBits);
            w.putBits(static_cast<std::uint32_t>(offsets.offsetsA[static_cast<std::size_t>(j)]),
                      widths.offsetBits);
        }
        stats.offsetPairs += static_cast<std::uint64_t>(offsets.count) + 1;
    }
    const LegacySamples values =
        LegacyResiduals(format.level, format.version, samples, useOffsets ? &offsets : nullptr);
    EncodeLegacyValues(w, values.data(), values.size(), format.version, &stats.codes);
}

CodedSegment RangeRun(const StreamFormat& format, const LegacySamples& samples,
                      const std::uint8_t* next, LegacyFrameStats& stats) {
    const LegacySamples values = LegacyResiduals(format.level, format.version, samples);
    RangeEncoder coder(format.version);
    coder.startFrame();
    CoderState state;
    for (std::size_t i = 0; i < values.size(); ++i)
        coder.encodeResidual(state, values[i], i + 1 < values.size() ? &values[i + 1] : nullptr);
    CodedSegment segment = coder.finishFrame(next);
    stats.rangeEscapes += coder.stats().escapes;
    stats.rangeWideValues += coder.stats().wideValues;
    return segment;
}

// Range-coded runs: each run's last two bytes must be the first two of what follows it, so
// the runs are coded from the last to the first.
void PutRangeRuns(LegacyBitWriter& w, const StreamFormat& format,
                  const std::vector<const LegacySamples*>& coded, const std::uint8_t* nextFrame,
                  LegacyFrameStats& stats) {
    std::vector<CodedSegment> runs(coded.size());
    for (std::size_t s = coded.size(); s-- > 0;) {
        const std::uint8_t* next = s + 1 < coded.size() ? runs[s + 1].bytes.data() : nextFrame;
        runs[s] = RangeRun(format, *coded[s], next, stats);
    }
    for (std::size_t s = 0; s < runs.size(); ++s) {
        const std::size_t start = w.orderedBytes().size();
        w.putBytes(runs[s].bytes);
        const std::uint8_t* next = s + 1 < runs.size() ? runs[s + 1].bytes.data() : nextFrame;
        if (next == nullptr)
            continue;
        const std::vector<std::uint8_t>& bytes = w.orderedBytes();
        const std::size_t cut = start + runs[s].advance;
        if (bytes[cut] != next[0] || bytes[cut + 1] != next[1])
            throw std::logic_error("range run does not end in what follows it");
        w.truncateBytes(cut);
    }
}

}  // namespace

bool LegacyVersionSupported(int version) {
    return version >= 0 && (LegacyCodesExist(version) || (version >= 3900 && version <= 3920));
}

std::int32_t LegacyBlocksPerFrame(int version, int level) {
    return version >= 3900 || (version >= 3800 && level == 4000) ? 73728 : 9216;
}

std::int64_t LegacyReaderBufferBytes(int version, std::int32_t blocksPerFrame) {
    if (version > 3890)
        return 262144;
    if (version > 3880)
        return 65536;
    const std::int64_t estimate = static_cast<std::int64_t>(blocksPerFrame) * 50 / 8;
    std::int64_t size = 262144;
    while (size < estimate) size *= 2;
    return size;
}

EncodedData EncodeLegacyFrames(const StreamFormat& format, const LegacyFrameOptions& options,
                               const std::uint8_t* pcm, std::int64_t blocks,
                               std::int32_t blocksPerFrame, LegacyFrameStats* statsOut) {
    if (!LegacyVersionSupported(format.version))
        throw std::invalid_argument("no legacy reader decodes this version");
    if (!LegacyLevelSupported(format.level))
        throw std::invalid_argument("legacy files have levels 1000 to 4000");
    CheckFrameShape(format, blocks, blocksPerFrame);

    const std::int64_t frames = (blocks + blocksPerFrame - 1) / blocksPerFrame;
    if (options.damageFrame >= frames)
        throw std::invalid_argument("the frame to damage is past the last frame");
    auto frameRange = [&](std::int64_t f) {
        const std::int64_t first = f * blocksPerFrame;
        return std::make_pair(first, std::min<std::int64_t>(blocksPerFrame, blocks - first));
    };
    const std::size_t align = static_cast<std::size_t>(format.blockAlign());
    std::vector<LegacyHead> heads;
    for (std::int64_t f = 0; f < frames; ++f) {
        const auto [first, count] = frameRange(f);
        const LegacyChannels channels = LegacyChannelsFor(format, pcm, first, count);
        heads.push_back(Analyse(format, options, channels,
                                pcm + static_cast<std::size_t>(first) * align,
                                static_cast<std::size_t>(count) * align, f == options.damageFrame));
    }

    LegacyFrameStats stats;
    EncodedData data;
    LegacyBitWriter w;
    for (std::int64_t f = 0; f < frames; ++f) {
        // Up to 3800 a frame follows at the very bit where the last one ended; the seek table
        // then holds the byte of its word and the bit within. Above, frames start on bytes.
        if (format.version > 3800)
            w.alignToByte();
        const std::uint64_t bit = w.bitCount();
        if (bit / 8 > 0xFFFFFFF0U)
            throw std::runtime_error("compressed data too large");
        const bool wordGrid = format.version <= 3800;
        data.frameOffsets.push_back(static_cast<std::uint32_t>(wordGrid ? bit / 32 * 4 : bit / 8));
        data.frameBits.push_back(static_cast<std::uint8_t>(wordGrid ? bit % 32 : 0));
        data.frameFlags.push_back(heads[static_cast<std::size_t>(f)].special);

        const LegacyHead& head = heads[static_cast<std::size_t>(f)];
        PutHead(w, format, options, head);
        const auto [first, count] = frameRange(f);
        const LegacyChannels channels = LegacyChannelsFor(format, pcm, first, count);
        const std::vector<const LegacySamples*> coded =
            CodedChannels(format, channels, head.special);
        if (format.version < 3900) {
            for (std::size_t c = 0; c < coded.size(); ++c) {
                const auto seed = static_cast<std::uint32_t>(f * 2 + static_cast<std::int64_t>(c) +
                                                             format.version * 7919LL);
                PutBitSegment(w, format, *coded[c], seed, stats);
            }
        } else if (!coded.empty()) {
            std::uint8_t next[2] = {};
            const bool hasNext = f + 1 < frames;
            if (hasNext) {
                const std::uint32_t word = heads[static_cast<std::size_t>(f) + 1].checkWord;
                next[0] = static_cast<std::uint8_t>(word >> 24);
                next[1] = static_cast<std::uint8_t>(word >> 16);
            }
            PutRangeRuns(w, format, coded, hasNext ? next : nullptr, stats);
        }
    }
    data.bytes = w.storedBytes();

    // The window scheme refills its buffer at most once per channel, from the frame's length:
    // the reader can only take a frame that fits its buffer whole.
    if (format.version < 3860) {
        const std::int64_t bufferBits = 8 * LegacyReaderBufferBytes(format.version, blocksPerFrame);
        for (std::int64_t f = 0; f < frames; ++f) {
            const std::int64_t end = f + 1 < frames
                                         ? data.frameOffsets[static_cast<std::size_t>(f) + 1]
                                         : static_cast<std::int64_t>(data.bytes.size());
            const std::int64_t frameBytes = end - data.frameOffsets[static_cast<std::size_t>(f)];
            if (frameBytes * 8 + 64 > bufferBits)
                throw std::runtime_error("a frame too long for the legacy reader's buffer");
        }
    }
    if (statsOut)
        *statsOut = stats;
    return data;
}

}  // namespace fixture
