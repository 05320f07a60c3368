// The legacy file builder: the old header with its seek table (and seek bits up to 3800),
// then the frames: check word, optional special word, and one segment per coded channel.
#include "legacy_file_builder.h"

#include <memory>
#include <stdexcept>
#include <utility>

#include "bench/range_encoder_model.h"
#include "codec/container/header_bytes.h"
#include "codec/container/wave_format.h"
#include "codec/legacy/legacy_bits.h"
#include "codec/legacy/legacy_sample_writer.h"

namespace legacy_test {

namespace {

// Positive values take the odd codes and the rest the even ones: 0, 1, -1, 2 become 0, 1, 2, 3.
// The arithmetic is unsigned, so negating a negative value wraps to the right code.
std::uint32_t CodeOf(std::int32_t v) {
    return v > 0 ? 2U * static_cast<std::uint32_t>(v) - 1U
                 : 0U - 2U * static_cast<std::uint32_t>(v);
}

// The window scheme with every k after the first five codes at 0: the builder checks that
// the values keep it there (the sums of the codes stay below what would raise k).
void WriteWindowSegment(BitStreamWriter& w, const Values& values) {
    std::vector<std::uint32_t> codes;
    for (std::int32_t v : values) codes.push_back(CodeOf(v));
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (i < 5) {
            // Ten raw bits hold at most 1023.
            if (codes[i] >= 1024)
                throw std::logic_error("a value too large for the first five codes");
            w.code(codes[i], 10);
        } else {
            // The check runs before the current code is added, because k for a code depends only
            // on the codes before it. The bound is an average below 2 per code: at i = 20 a run of
            // ones sums to 20 and passes (below 40), while a run of -1, coded as 2, sums to 40 and
            // throws.
            const bool kIsZero = i < 64 ? (i == 5 ? sum < 10 : sum < 2 * i) : sum < 128;
            if (!kIsZero)
                throw std::logic_error("values too large to keep k at 0");
            w.unary(codes[i]);
        }
        sum += codes[i];
        // From here on the sum covers just the last 64 codes, matching the fixed bound of 128.
        if (i >= 64)
            sum -= codes[i - 64];
    }
}

// One range-coded run: the model writes the byte the decoder skips, the codes, and a flush.
void WriteRangeSegment(BitStreamWriter& w, const Values& values, int version) {
    // The model, scale and sum start afresh for each segment, so no coder state carries over from
    // another one.
    range_model::RangeEncoderModel model(version);
    std::uint32_t scale = 10;
    std::uint32_t sum = 16384;
    for (std::int32_t v : values)
        if (!model.encode(v, scale, sum))
            throw std::logic_error("a value the range coder refuses");
    Bytes bytes = model.finish();  // file order: undo it, the writer takes bytes in order
    // Reverses each group of four bytes, so 0 1 2 3 becomes 3 2 1 0. A tail shorter than four
    // bytes would keep its order.
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
        std::swap(bytes[i], bytes[i + 3]);
        std::swap(bytes[i + 1], bytes[i + 2]);
    }
    for (std::uint8_t b : bytes) w.bits(b, 8);
}

// The count field is the index of the last pair, not the number of pairs: a count of 0 still
// writes one. B goes before A. At version 3500 a count of 2 takes 3 + 3 * (5 + 5) = 33 bits.
void WriteOffsets(BitStreamWriter& w, const ape::LegacyOffsets& offsets, int version) {
    const int countBits = version < 3320 ? 4 : 3;
    const int fieldBits = (version >= 3320 && version < 3600) ? 5 : 6;
    w.bits(static_cast<std::uint32_t>(offsets.count), countBits);
    for (std::int32_t j = 0; j <= offsets.count; ++j) {
        w.bits(static_cast<std::uint32_t>(offsets.offsetsB[j]), fieldBits);
        w.bits(static_cast<std::uint32_t>(offsets.offsetsA[j]), fieldBits);
    }
}

// A channel's samples as the codec's predictor rebuilds them from the coded values.
Values Rebuild(const FileRecipe& recipe, const FrameRecipe& frame, Values values) {
    // A new predictor for every call keeps one channel's or frame's history out of the next. The
    // values come in by copy because they are rebuilt in place, while the recipe's coded values
    // are still needed for writing the segment.
    std::unique_ptr<ape::LegacyPredictor> predictor(
        ape::createLegacyPredictor(recipe.level, recipe.version));
    if (!predictor)
        throw std::logic_error("no predictor for this level");
    const auto n = static_cast<std::int32_t>(values.size());
    if (recipe.level == 4000)
        predictor->reconstructLevel4000(values.data(), n,
                                        recipe.version < 3800 ? &frame.offsets : nullptr);
    else
        predictor->reconstruct(values.data(), n);
    return values;
}

}  // namespace

std::int32_t BlocksPerFrame(int version, int level) {
    return (version >= 3900 || (version >= 3800 && level == 4000)) ? 73728 : 9216;
}

// The same seed gives the same values on every run. Of the 20 outcomes of r, 10 give 0, 7 give 1
// and 3 give -1, so the codes average about 0.65, well below the 2 at which the window scheme's
// check throws.
Values SmallValues(std::size_t n, std::uint32_t seed) {
    Values v(n);
    for (auto& x : v) {
        seed = seed * 1103515245U + 12345U;
        const std::uint32_t r = (seed >> 16) % 20;
        x = r < 10 ? 0 : (r < 17 ? 1 : -1);
    }
    // Five values of -1 would bring the code sum to 10 and fail the check at the sixth code; with
    // a leading 0 it is at most 8.
    if (n > 0)
        v[0] = 0;  // keeps the first five codes small whatever follows
    return v;
}

// Frame lengths follow the recipe's default level. Setting level 4000 afterwards keeps them valid
// only below 3800; from 3800 to 3899 full frames would have to be 73728 long, and the builder
// throws for earlier frames of 9216. Seeds differ for every frame and channel.
FileRecipe SimpleRecipe(int version, int frames, std::int32_t finalBlocks, int channels) {
    FileRecipe recipe;
    recipe.version = version;
    recipe.channels = channels;
    const std::int32_t bpf = BlocksPerFrame(version, recipe.level);
    for (int f = 0; f < frames; ++f) {
        const auto n = static_cast<std::size_t>(f + 1 == frames ? finalBlocks : bpf);
        FrameRecipe frame;
        frame.x = SmallValues(n, 100U + 2U * static_cast<std::uint32_t>(f));
        if (channels == 2)
            frame.y = SmallValues(n, 101U + 2U * static_cast<std::uint32_t>(f));
        recipe.frames.push_back(frame);
    }
    return recipe;
}

// Frames are written first, into one bit stream, because the seek table needs their start
// positions; the header is then put in front. The recipe must hold at least one frame, as the
// header takes its final length from the last one.
BuiltFile BuildLegacyFile(const FileRecipe& recipe) {
    const std::int32_t bpf = BlocksPerFrame(recipe.version, recipe.level);
    const std::size_t frameCount = recipe.frames.size();
    ape::WaveFormatEx format{};
    ape::FillWaveFormatEx(&format, 44100, recipe.bits, recipe.channels);

    BuiltFile built;
    BitStreamWriter w;
    for (std::size_t f = 0; f < frameCount; ++f) {
        const FrameRecipe& frame = recipe.frames[f];
        const std::size_t n = frame.x.size();
        if ((f + 1 < frameCount && n != static_cast<std::size_t>(bpf)) || n == 0 ||
            (recipe.channels == 2 && frame.y.size() != n))
            throw std::logic_error("frame lengths that do not fit the file");
        // Padding comes before the position is recorded, so the start bit is that of the check
        // word itself.
        if (recipe.version > 3800)
            w.alignToByte();
        built.frameStartBits.push_back(w.bitCount());

        // Which channels are coded.
        const std::uint32_t special = frame.writeSpecial ? frame.special : 0;
        // The order of the tests matters in stereo: 7 has both low bits set and codes nothing,
        // although it also has bit 2, while 5 codes X alone. Either low bit by itself changes
        // nothing.
        bool codeX = true;
        bool codeY = recipe.channels == 2;
        if (recipe.channels == 2 && (special & 3) == 3)
            codeX = codeY = false;
        else if (recipe.channels == 2 && (special & 4) != 0)
            codeY = false;
        else if (recipe.channels == 1 && (special & 1) != 0)
            codeX = false;

        const Values x = codeX ? Rebuild(recipe, frame, frame.x) : Values(n, 0);
        const Values y = codeY ? Rebuild(recipe, frame, frame.y) : Values(n, 0);
        Bytes pcm(n * static_cast<std::size_t>(format.nBlockAlign));
        const std::uint32_t crc =
            ape::writeLegacyFrame(x.data(), recipe.channels == 2 ? y.data() : nullptr,
                                  static_cast<std::int32_t>(n), format, pcm.data(), recipe.version);
        built.pcm.insert(built.pcm.end(), pcm.begin(), pcm.end());

        if (recipe.frameCrc) {
            // The shift frees bit 31 for the special-word flag. Damage flips the lowest bit, so
            // the flag stays intact: a CRC of 0x80000003 is stored as 0x40000001, or damaged as
            // 0x40000000.
            std::uint32_t stored = recipe.version > 3820 ? crc >> 1 : crc;
            if (frame.damageCheck)
                stored ^= 1U;
            if (frame.writeSpecial)
                stored |= 0x80000000U;
            w.bits(stored, 32);
            if (frame.writeSpecial)
                w.bits(frame.special, 32);
            built.storedChecks.push_back(stored);
        } else {
            if (frame.writeSpecial)
                throw std::logic_error("files without a frame CRC store no special word");
            std::uint32_t checksum = ape::legacyChecksum(x.data(), y.data(), recipe.channels,
                                                         static_cast<std::int32_t>(n));
            // A checksum of 0 marks a silent frame: nothing follows it.
            if (checksum == 0)
                codeX = codeY = false;
            if (frame.damageCheck)
                checksum += 1;
            // The two top bits go out as a unary count: 0x40000005 becomes a count of 1, then 5 in
            // 30 bits.
            w.unary(checksum >> 30);
            w.bits(checksum & 0x3FFFFFFFU, 30);
            built.storedChecks.push_back(checksum);
        }

        for (int channel = 0; channel < 2; ++channel) {
            if (!(channel == 0 ? codeX : codeY))
                continue;
            // The segment carries the coded values, not the rebuilt samples in x and y, which
            // serve the PCM and the check word.
            const Values& values = channel == 0 ? frame.x : frame.y;
            if (recipe.version >= 3900) {
                // Silent channels have already been skipped, so earlier frames are allowed from
                // 3900 if they code nothing.
                if (f + 1 != frameCount || codeY)
                    throw std::logic_error("one range-coded segment, in the last frame only");
                WriteRangeSegment(w, values, recipe.version);
                continue;
            }
            if (recipe.version >= 3860)
                throw std::logic_error("the running-sum scheme is not built here");
            if (recipe.level == 4000 && recipe.version < 3800)
                WriteOffsets(w, frame.offsets, recipe.version);
            WriteWindowSegment(w, values);
        }
    }
    const Bytes data = w.fileBytes();

    // The header, its seek table pointing at the frames.
    header_bytes::Old header;
    header.version = static_cast<std::uint32_t>(recipe.version);
    header.compressionLevel = static_cast<std::uint32_t>(recipe.level);
    header.formatFlags = 0x20U | (recipe.frameCrc ? 0x02U : 0U) | (recipe.bits == 8 ? 0x01U : 0U) |
                         (recipe.bits == 24 ? 0x08U : 0U);
    header.channels = static_cast<std::uint32_t>(recipe.channels);
    header.totalFrames = static_cast<std::int32_t>(frameCount);
    header.finalFrameBlocks = static_cast<std::int32_t>(recipe.frames.back().x.size());
    // For four frames this is 32 + 16 + 4 = 52 up to 3800, with one seek-bit byte per frame, and
    // 48 above.
    const std::size_t dataStart =
        32 + 4 * frameCount + (recipe.version <= 3800 ? frameCount : std::size_t{0});
    header.seekTable.clear();
    for (std::size_t f = 0; f < frameCount; ++f) {
        const bool atFrame0 = f > 0 && recipe.seekTable == SeekTable::LaterFramesAtFrame0;
        const std::uint64_t bit = atFrame0 ? 0 : built.frameStartBits[f];
        if (recipe.version <= 3800) {
            // The entry addresses the 32-bit word holding the frame's first bit, and the seek bits
            // give the place within it. With data starting at 52, bit 100 gives entry 52 + 12 = 64
            // and seek bit 4.
            header.seekTable.push_back(static_cast<std::uint32_t>(dataStart + 4 * (bit / 32)));
            header.seekBits.push_back(static_cast<std::uint8_t>(bit % 32));
        } else {
            // The division is exact, since these frames start on byte boundaries.
            header.seekTable.push_back(static_cast<std::uint32_t>(dataStart + bit / 8));
        }
    }
    built.file = header.bytes();
    // The seek entries were computed from dataStart, so a header of another size would leave them
    // pointing at the wrong bytes.
    if (built.file.size() != dataStart)
        throw std::logic_error("unexpected header size");
    built.file.insert(built.file.end(), data.begin(), data.end());
    return built;
}

}  // namespace legacy_test
