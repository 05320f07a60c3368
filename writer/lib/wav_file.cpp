// PCM WAV reading and writing for the fixture writer. Reading is forgiving where real files
// are sloppy (RIFF size, a data size running past the end) and strict about the format.
#include "writer/lib/wav_file.h"

#include <cstring>
#include <stdexcept>

namespace fixture {
namespace {

// Splits a WAV file into header, sample data and trailing bytes, and builds one from its parts.
// The parser walks the chunks from offset 12, takes the format on the way and returns at the first
// data chunk; the three pieces joined in order give back the input file. The builder works from
// the inside out, since each size field needs the finished length of what it encloses. The small
// readers do no bounds checks, so callers must make sure the bytes exist first.
std::uint32_t Le32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t Le16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
void Put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutId(Bytes& b, const char* id) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(id[i]));
}
// Compares exactly four bytes, so "fmt " needs its trailing space.
bool IdIs(const Bytes& b, std::size_t at, const char* id) {
    return std::memcmp(b.data() + at, id, 4) == 0;
}

}  // namespace

PcmAudio ParseWav(const Bytes& file) {
    // The length test comes first so that the identifier reads stay inside the file. The RIFF size
    // at offset 4 is not consulted.
    if (file.size() < 12 || !IdIs(file, 0, "RIFF") || !IdIs(file, 8, "WAVE"))
        throw std::runtime_error("not a RIFF/WAVE file");
    PcmAudio audio;
    bool haveFormat = false;
    std::size_t at = 12;
    // A chunk needs 8 bytes for its identifier and size; a shorter remainder ends the walk.
    while (at + 8 <= file.size()) {
        const std::uint64_t size = Le32(file, at + 4);
        const std::size_t payload = at + 8;
        if (IdIs(file, at, "fmt ")) {
            // Only the 16 bytes common to all format chunks are required; a longer chunk is
            // accepted.
            if (size < 16 || payload + 16 > file.size())
                throw std::runtime_error("short format chunk");
            const std::uint16_t tag = Le16(file, payload);
            if (tag != 1 && tag != 0xFFFE)
                throw std::runtime_error("not PCM audio");
            audio.channels = Le16(file, payload + 2);
            audio.sampleRate = static_cast<std::int32_t>(Le32(file, payload + 4));
            audio.bits = Le16(file, payload + 14);
            if (audio.channels != 1 && audio.channels != 2)
                throw std::runtime_error("only mono and stereo are supported");
            if (audio.bits != 8 && audio.bits != 16 && audio.bits != 24)
                throw std::runtime_error("only 8, 16 and 24 bits are supported");
            if (audio.sampleRate <= 0)
                throw std::runtime_error("bad sample rate");
            if (Le16(file, payload + 12) != audio.blockAlign())
                throw std::runtime_error("block alignment does not match the format");
            haveFormat = true;
        } else if (IdIs(file, at, "data")) {
            // The split below needs the block size, which is known only once the format has been
            // read.
            if (!haveFormat)
                throw std::runtime_error("data chunk before the format chunk");
            const std::uint64_t available = file.size() - payload;
            const std::uint64_t bytes = size < available ? size : available;
            // Rounds down to whole blocks: with 4-byte blocks, 10 available bytes give 8 bytes of
            // data.
            const std::uint64_t whole = bytes / static_cast<std::uint64_t>(audio.blockAlign()) *
                                        static_cast<std::uint64_t>(audio.blockAlign());
            // The header runs up to the first sample, so it includes the data chunk's own
            // identifier and size.
            audio.header.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(payload));
            audio.data.assign(file.begin() + static_cast<std::ptrdiff_t>(payload),
                              file.begin() + static_cast<std::ptrdiff_t>(payload + whole));
            // Starts right after the last whole block, so it holds any partial block, the padding
            // byte and all later chunks.
            audio.trailing.assign(file.begin() + static_cast<std::ptrdiff_t>(payload + whole),
                                  file.end());
            return audio;
        }
        // Chunks start at even offsets, and the padding byte is not part of the size. A chunk at
        // 12 with size 5 has its payload at 20 and the next chunk at 26.
        at = payload + size + (size & 1U);
    }
    throw std::runtime_error(haveFormat ? "no data chunk" : "no format chunk");
}

// `id` must hold at least four characters, since PutId reads four. The size field leaves out the
// padding byte.
Bytes Chunk(const std::string& id, const Bytes& payload) {
    Bytes out;
    PutId(out, id.c_str());
    Put32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    if (payload.size() % 2 != 0)
        out.push_back(0);
    return out;
}

Bytes BuildWav(int channels, int bits, std::int32_t sampleRate, const Bytes& data,
               const WavLayout& layout) {
    Bytes format;
    const std::uint32_t align = static_cast<std::uint32_t>(channels * (bits / 8));
    Put16(format, layout.extensibleFormat ? 0xFFFE : 1);
    Put16(format, static_cast<std::uint32_t>(channels));
    Put32(format, static_cast<std::uint32_t>(sampleRate));
    // Bytes per second: 16-bit stereo at 44100 Hz gives 4 * 44100 = 176400.
    Put32(format, align * static_cast<std::uint32_t>(sampleRate));
    Put16(format, align);
    Put16(format, static_cast<std::uint32_t>(bits));
    if (layout.extensibleFormat) {
        // The extension's length: 2 bytes of valid bits, 4 of channel mask and 16 of identifier,
        // which grows the format chunk from 16 to 40 bytes.
        Put16(format, 22);
        Put16(format, static_cast<std::uint32_t>(bits));
        // Speaker mask: front left and front right for stereo, front centre for mono.
        Put32(format, channels == 2 ? 3U : 4U);
        // The PCM subformat identifier.
        const std::uint8_t guid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        format.insert(format.end(), guid, guid + 16);
    }
    Bytes body;
    PutId(body, "WAVE");
    const Bytes fmt = Chunk("fmt ", format);
    body.insert(body.end(), fmt.begin(), fmt.end());
    // Inserted as they are, so they must already be complete, padded chunks such as Chunk returns.
    body.insert(body.end(), layout.chunksBeforeData.begin(), layout.chunksBeforeData.end());
    const Bytes dataChunk = Chunk("data", data);
    body.insert(body.end(), dataChunk.begin(), dataChunk.end());
    body.insert(body.end(), layout.chunksAfterData.begin(), layout.chunksAfterData.end());
    Bytes out;
    PutId(out, "RIFF");
    // Leaves out the 8 bytes of "RIFF" and the size itself. With a plain format and no data or
    // extra chunks, the body is 4 + 24 + 8 = 36 bytes and the file 44.
    Put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace fixture
