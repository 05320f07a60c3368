// File writer of the fixture writer: lays out headers, seek table, stored WAV header, the
// frames from the frame encoder, the trailing data and the tags. Seek table entries count
// from the signature, so leading ID3v2 tags and junk do not change them.
#include "writer/lib/ape_file_writer.h"

#include <cstdio>
#include <stdexcept>

#include "writer/lib/frame_encoder.h"
#include "writer/lib/legacy_frame_encoder.h"
#include "writer/lib/legacy_predictor_encoder.h"
#include "writer/lib/stage_encoder.h"
#include "writer/lib/tag_writer.h"

namespace fixture {
namespace {

// Builds complete files in memory from PCM audio and a set of options, throwing
// std::invalid_argument for combinations it does not accept. WriteApe and WriteApeFile share
// BuildFile, which checks the options, encodes the frames and only then lays out the head, because
// the head stores sizes and offsets that the encoding yields. Two version limits steer it: below
// 3930 the legacy encoder makes the frames, and below 3980 the old header layout is used.
// FileParts carries the gap as a mere count, so each writer can produce it in its own way.
constexpr std::uint16_t kFlag8Bit = 0x0001;
constexpr std::uint16_t kFlagFrameCrc = 0x0002;
constexpr std::uint16_t kFlagPeakLevel = 0x0004;
constexpr std::uint16_t kFlag24Bit = 0x0008;
constexpr std::uint16_t kFlagSeekElements = 0x0010;
constexpr std::uint16_t kFlagSynthesiseHeader = 0x0020;

// Low byte first, whatever the host's byte order; bits above the sixteenth are dropped. Version
// 3990 (0x0F96) goes out as 96 0F.
void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutSignature(Bytes& b) {
    const std::uint8_t sig[4] = {'M', 'A', 'C', ' '};
    b.insert(b.end(), sig, sig + 4);
}
void Append(Bytes& to, const Bytes& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// Filler that can never hold the signature (no 'M') and never looks like an ID3v2 tag.
Bytes Filler(std::int64_t count, std::uint32_t seed) {
    // The count must not be negative, since it is cast to an unsigned size; BuildFile checks its
    // sizes before calling.
    Bytes out;
    out.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        // A linear congruential step that wraps at 32 bits. The byte is taken from the upper half
        // because the low bits of such a generator repeat quickly. The same seed gives the same
        // filler on each run.
        seed = seed * 1103515245U + 12345U;
        auto b = static_cast<std::uint8_t>(0x20 + ((seed >> 16) % 0x2D));  // 0x20 .. 0x4C
        out.push_back(b);
    }
    return out;
}

// Stops at 2 GiB less one byte, although the fields written from it are 32 bits wide.
std::uint32_t Checked32(std::int64_t value, const char* what) {
    if (value < 0 || value > 0x7FFFFFFF)
        throw std::invalid_argument(what);
    return static_cast<std::uint32_t>(value);
}

// A file in three parts: everything up to the first frame, a stretch of zero bytes, and the
// frames with what follows them.
struct FileParts {
    // Holds any ID3v2 tag and junk as well as the headers, so its size is not the distance from
    // the signature to the frames.
    Bytes head;
    std::int64_t gap = 0;
    Bytes tail;
    std::int64_t overflowFrames = 0;
};

// Declared ahead because both public writers stand before the definition, which is in the reopened
// unnamed namespace below.
FileParts BuildFile(const PcmAudio& audio, const WriterOptions& options);

}  // namespace

// The upper bound is the largest version that the 16-bit field in the file can hold.
bool VersionSupported(int version) {
    return (version >= 3930 && version <= 65535) || LegacyVersionSupported(version);
}

bool LevelSupportedFor(int level, int version) {
    return version < 3930 ? LegacyLevelSupported(level) : LevelSupported(level, version);
}

// The option counts only from 3980 on; earlier versions fix the size. Version 3949 gives 73728 and
// 3950 gives 294912, while 3980 at level 5000 gives 294912 unless the option names another size.
std::int32_t BlocksPerFrameFor(const WriterOptions& options) {
    if (options.version < 3930)
        return LegacyBlocksPerFrame(options.version, options.level);
    if (options.version < 3980)
        return options.version >= 3950 ? 294912 : 73728;
    if (options.blocksPerFrame > 0)
        return options.blocksPerFrame;
    return options.level == 5000 ? 294912 : 73728;
}

Bytes WriteApe(const PcmAudio& audio, const WriterOptions& options, std::int64_t* overflowFrames) {
    // The gap becomes real memory here, hence the limit; exactly 64 MiB still passes.
    if (options.gapBytes > (64LL << 20))
        throw std::invalid_argument("a gap of more than 64 MiB is written to a file only");
    const FileParts parts = BuildFile(audio, options);
    if (overflowFrames != nullptr)
        *overflowFrames = parts.overflowFrames;
    Bytes out = parts.head;
    out.resize(out.size() + static_cast<std::size_t>(parts.gap), 0);
    Append(out, parts.tail);
    return out;
}

std::int64_t WriteApeFile(const std::string& path, const PcmAudio& audio,
                          const WriterOptions& options) {
    // Built before the file is opened, so options that are refused leave an existing file
    // untouched.
    const FileParts parts = BuildFile(audio, options);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        throw std::runtime_error("cannot create " + path);
    bool ok = std::fwrite(parts.head.data(), 1, parts.head.size(), file) == parts.head.size();
    // Seeking past the end and writing there leaves the bytes between as a hole.
#ifdef _WIN32
    ok = ok && _fseeki64(file, parts.gap, SEEK_CUR) == 0;
#else
    ok = ok && fseeko(file, static_cast<off_t>(parts.gap), SEEK_CUR) == 0;
#endif
    ok = ok && std::fwrite(parts.tail.data(), 1, parts.tail.size(), file) == parts.tail.size();
    // fclose stands first so that it runs even after a failed write. Its own result counts too,
    // since buffered bytes may reach the disk only then.
    ok = std::fclose(file) == 0 && ok;
    if (!ok)
        throw std::runtime_error("cannot write " + path);
    // The gap is part of the size returned, even where it is a hole on the disk.
    return static_cast<std::int64_t>(parts.head.size()) + parts.gap +
           static_cast<std::int64_t>(parts.tail.size());
}

namespace {

FileParts BuildFile(const PcmAudio& audio, const WriterOptions& options) {
    if (!VersionSupported(options.version))
        throw std::invalid_argument("unsupported version");
    if (!LevelSupportedFor(options.level, options.version))
        throw std::invalid_argument("compression level not available for this version");
    const bool legacy = options.version < 3930;
    if (!legacy && !options.frameCrc)
        throw std::invalid_argument("frames from 3930 on always carry CRC words");
    const bool current = options.version >= 3980;
    // An explicit size is accepted for the old layout only when it equals the fixed one: version
    // 3970 takes 294912, or 0 for the default.
    if (!current && options.blocksPerFrame > 0 &&
        options.blocksPerFrame != BlocksPerFrameFor(options))
        throw std::invalid_argument("the old layout fixes the frame size by version");
    if (options.blocksPerFrame < 0)
        throw std::invalid_argument("bad blocks per frame");
    if (options.junkBytes < 0 || options.junkBytes > (64LL << 20))
        throw std::invalid_argument("junk size out of range");
    if (options.trailingBytes > (64LL << 20))
        throw std::invalid_argument("trailing size out of range");
    if (options.gapBytes < 0)
        throw std::invalid_argument("bad gap size");
    if (options.wideStage && options.version < 3950)
        throw std::invalid_argument("the 64-bit stage arithmetic exists from version 3950 on");

    const std::int32_t blocksPerFrame = BlocksPerFrameFor(options);
    const std::int64_t blocks = audio.blocks();
    // Rounds up, so a partial frame counts. With 73728 blocks per frame, 100000 blocks make 2
    // frames, the last of 26272 blocks; 147456 blocks also make 2, the last one full.
    const std::int64_t frames = (blocks + blocksPerFrame - 1) / blocksPerFrame;
    // Keeps four bytes per frame within 32 bits: 4 * 0x3FFFFFFF is 0xFFFFFFFC.
    if (frames > 0x3FFFFFFF)
        throw std::invalid_argument("too many frames");
    if (!current && frames == 0)
        throw std::invalid_argument("the old layout needs audio");
    if (options.damageFrame >= frames)
        throw std::invalid_argument("the frame to damage is past the last frame");
    const std::int64_t finalBlocks = frames == 0 ? 0 : blocks - (frames - 1) * blocksPerFrame;

    StreamFormat format;
    format.version = options.version;
    format.level = options.level;
    format.channels = audio.channels;
    format.bits = audio.bits;
    format.wideStage = options.wideStage;
    LegacyFrameOptions legacyOptions;
    legacyOptions.frameCrc = options.frameCrc;
    legacyOptions.damageFrame = options.damageFrame;
    const EncodedData encoded =
        legacy
            ? EncodeLegacyFrames(format, legacyOptions, audio.data.data(), blocks, blocksPerFrame)
            : EncodeFrames(format, audio.data.data(), blocks, blocksPerFrame, options.damageFrame);

    Bytes trailing = audio.trailing;
    // A negative count keeps the audio's own trailing bytes. Otherwise they are cut or padded to
    // the count: from 10 bytes, a count of 4 keeps the first 4 and a count of 16 adds 6 of filler.
    if (options.trailingBytes >= 0) {
        const auto wanted = static_cast<std::size_t>(options.trailingBytes);
        if (trailing.size() > wanted)
            trailing.resize(wanted);
        if (trailing.size() < wanted) {
            const Bytes more = Filler(static_cast<std::int64_t>(wanted - trailing.size()), 7U);
            Append(trailing, more);
        }
    }
    // Without a stored header its size field becomes 0, and the flag set below tells a reader to
    // make one up.
    const Bytes header = options.storeHeader ? audio.header : Bytes();

    std::uint16_t flags = options.storeHeader ? 0 : kFlagSynthesiseHeader;
    Bytes out;
    if (options.id3v2Bytes > 0)
        Append(out, BuildId3v2(options.id3v2Bytes));
    Append(out, Filler(options.junkBytes, 99U));

    // Frame offsets count from the signature, as unsigned 32-bit numbers: every frame must
    // start below 4 GiB past it.
    auto firstFrameAfter = [&](std::uint32_t dataStart) {
        const std::int64_t first = static_cast<std::int64_t>(dataStart) + options.gapBytes;
        // Tests the end of the frame data, not just the last start, so each firstFrame + offset
        // below fits in 32 bits. The sum is made in 64 bits, so a gap of several GiB is caught
        // instead of wrapping.
        if (first + static_cast<std::int64_t>(encoded.bytes.size()) > 0xFFFFFFFFLL)
            throw std::invalid_argument("frames past 4 GiB from the signature");
        return static_cast<std::uint32_t>(first);
    };
    std::uint32_t dataStart = 0;  // from the signature
    std::uint32_t firstFrame = 0;
    Bytes head;
    if (current) {
        // Done in 64 bits ahead of the narrower sum for dataStart, which could otherwise wrap.
        if (header.size() + 4 * static_cast<std::uint64_t>(frames) > 0x7FFFFFF0U)
            throw std::invalid_argument("header and seek table too large");
        // With a stored header of 44 bytes and 2 frames this is 52 + 24 + 8 + 44 = 128; without a
        // gap the first frame starts there.
        dataStart = 52 + 24 + static_cast<std::uint32_t>(4 * frames) +
                    Checked32(static_cast<std::int64_t>(header.size()), "header too large");
        firstFrame = firstFrameAfter(dataStart);
        PutSignature(head);
        Put16(head, static_cast<std::uint32_t>(options.version));
        Put16(head, 0);
        Put32(head, 52);                                      // descriptor bytes
        Put32(head, 24);                                      // header bytes
        Put32(head, static_cast<std::uint32_t>(4 * frames));  // seek table bytes
        Put32(head, static_cast<std::uint32_t>(header.size()));
        Put32(head, static_cast<std::uint32_t>(encoded.bytes.size()));  // frame data bytes
        Put32(head, 0);
        Put32(head, Checked32(static_cast<std::int64_t>(trailing.size()), "trailing too large"));
        // These zeros complete the descriptor's 52 bytes: 4 for the signature, two 16-bit and
        // seven 32-bit fields, then 16. The header after it has four fields of each width, 24
        // bytes.
        head.insert(head.end(), 16, 0);
        Put16(head, static_cast<std::uint32_t>(options.level));
        Put16(head, flags);
        Put32(head, static_cast<std::uint32_t>(blocksPerFrame));
        Put32(head, static_cast<std::uint32_t>(finalBlocks));
        Put32(head, static_cast<std::uint32_t>(frames));
        Put16(head, static_cast<std::uint32_t>(audio.bits));
        Put16(head, static_cast<std::uint32_t>(audio.channels));
        Put32(head, static_cast<std::uint32_t>(audio.sampleRate));
        // The encoder's offsets count from the start of the frame data; firstFrame, which includes
        // the gap, makes them count from the signature.
        for (std::uint32_t offset : encoded.frameOffsets) Put32(head, firstFrame + offset);
        // The stored header follows the seek table here, the reverse of the old layout.
        Append(head, header);
    } else {
        // The old layout: peak level and seek element count follow the header when flagged,
        // then the stored WAV header, then the seek table and, up to 3800, the bit of each
        // frame's start within the word that the seek table points at.
        if (options.peakLevel)
            flags |= kFlagPeakLevel;
        if (options.seekElements)
            flags |= kFlagSeekElements;
        // Only legacy files can do without frame CRCs, so only they need the flag to tell.
        if (legacy && options.frameCrc)
            flags |= kFlagFrameCrc;
        // The old header has no field for the sample size: 8 and 24 bits are told by flags, and
        // other sizes set neither.
        if (audio.bits == 8)
            flags |= kFlag8Bit;
        if (audio.bits == 24)
            flags |= kFlag24Bit;
        const bool seekBits = options.version <= 3800;
        if (header.size() + 5 * static_cast<std::uint64_t>(frames) > 0x7FFFFFF0U)
            throw std::invalid_argument("header and seek table too large");
        // At version 3800 with both optional fields, a 44-byte stored header and 2 frames this is
        // 32 + 4 + 4 + 44 + 10 = 94. The fifth byte per frame is the bit position.
        dataStart = 32 + (options.peakLevel ? 4 : 0) + (options.seekElements ? 4 : 0) +
                    Checked32(static_cast<std::int64_t>(header.size()), "header too large") +
                    static_cast<std::uint32_t>((seekBits ? 5 : 4) * frames);
        firstFrame = firstFrameAfter(dataStart);
        PutSignature(head);
        Put16(head, static_cast<std::uint32_t>(options.version));
        Put16(head, static_cast<std::uint32_t>(options.level));
        Put16(head, flags);
        Put16(head, static_cast<std::uint32_t>(audio.channels));
        Put32(head, static_cast<std::uint32_t>(audio.sampleRate));
        Put32(head, static_cast<std::uint32_t>(header.size()));
        Put32(head, Checked32(static_cast<std::int64_t>(trailing.size()), "trailing too large"));
        Put32(head, static_cast<std::uint32_t>(frames));
        Put32(head, static_cast<std::uint32_t>(finalBlocks));
        if (options.peakLevel)
            Put32(head, 0);
        if (options.seekElements)
            Put32(head, static_cast<std::uint32_t>(frames));
        Append(head, header);
        for (std::uint32_t offset : encoded.frameOffsets) Put32(head, firstFrame + offset);
        // The encoder must supply one entry per frame here, or the size check below fails.
        if (seekBits)
            head.insert(head.end(), encoded.frameBits.begin(), encoded.frameBits.end());
    }
    // The seek table was filled from dataStart, so a field added above without changing that sum
    // would shift each offset. This stops such a file from being written.
    if (head.size() != dataStart)
        throw std::logic_error("header size mismatch");
    FileParts parts;
    // The tag and junk go in front only now, after the size check, because dataStart counts from
    // the signature.
    parts.head = std::move(out);
    Append(parts.head, head);
    parts.gap = options.gapBytes;
    Append(parts.tail, encoded.bytes);
    parts.overflowFrames = encoded.overflowFrames;
    Append(parts.tail, trailing);
    if (!options.apeTag.empty())
        Append(parts.tail, BuildApeTag(options.apeTag));
    // Kept last, since readers look for an ID3v1 tag in the final 128 bytes of a file.
    if (options.id3v1)
        Append(parts.tail, BuildId3v1(options.id3v1Title));
    return parts;
}

}  // namespace

}  // namespace fixture
