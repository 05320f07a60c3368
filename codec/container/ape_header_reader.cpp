// The header reader: the signature search, the two header layouts and the tables behind them.
// Every size a header gives is checked against the bytes the file still holds before anything
// is allocated; queries about the record are answered by ApeSource.
#include "codec/container/ape_header_reader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "codec/codec_arith.h"
#include "codec/io/byte_stream.h"
#include "codec/io/little_endian.h"

namespace ape {

namespace {

constexpr std::uint8_t kSignature[4] = {'M', 'A', 'C', ' '};
constexpr std::int32_t kCurrentLayoutVersion = 3980;
constexpr std::int32_t kDescriptorBytes = 52;
constexpr std::int32_t kHeaderBytes = 24;
constexpr std::int32_t kOldHeaderBytes = 32;
constexpr std::int32_t kSynthesisedHeaderBytes = 44;
constexpr std::int32_t kScanChunk = 65536;

// Moves the stream by a distance computed from header values; one that leads before the start
// of the file fails and moves nothing.
void SeekBy(ByteStream* stream, std::int64_t distance) {
    if (distance != 0)
        stream->Seek(distance, SeekCurrent);
}

}  // namespace

CodecError ApeHeaderReader::refuse(OpenProblem problem, std::string which) {
    NoteProblem(report, problem, std::move(which));
    return ErrorGeneral;
}

namespace {

// "frames K to M are missing", or "frame K is missing".
std::string MissingFrames(std::int64_t first, std::int64_t last) {
    if (first == last)
        return "frame " + std::to_string(first) + " is missing";
    return "frames " + std::to_string(first) + " to " + std::to_string(last) + " are missing";
}

std::string EndsEarly(std::int64_t missing, bool exact) {
    return std::string("the file ends ") + (exact ? "" : "at least ") + std::to_string(missing) +
           (missing == 1 ? " byte early" : " bytes early");
}

}  // namespace

bool ApeHeaderReader::plausible(const ApeFileInfo& info) {
    const std::int32_t bits = info.bitsPerSample;
    return info.totalFrames >= 1 && info.blocksPerFrame >= 1 && info.finalFrameBlocks >= 1 &&
           info.finalFrameBlocks <= info.blocksPerFrame && info.channels >= 1 &&
           info.channels <= 32 && info.sampleRate >= 1 && info.sampleRate <= 1536000 &&
           (bits == 8 || bits == 16 || bits == 24 || bits == 32) &&
           info.seekTableElements >= info.totalFrames;
}

CodecError ApeHeaderReader::refuseCut(const ApeFileInfo& info, std::int64_t missing, bool exact) {
    return refuse(OpenProblem::Truncated,
                  EndsEarly(missing, exact) + ": " + MissingFrames(0, info.totalFrames - 1));
}

void ApeHeaderReader::noteCut(const ApeFileInfo& info, std::int64_t dataEnd,
                              std::int64_t trailing) {
    const std::int64_t size = stream->GetSize();
    if (size < 0 || !info.seekTable || !plausible(info))
        return;
    const std::int64_t frames = info.totalFrames;
    const auto start = [&info](std::int64_t frame) {
        return static_cast<std::int64_t>(info.seekTable[frame]) + info.signatureOffset;
    };
    // The first frame that does not end inside the file: the one the cut falls in. Without the
    // data's end (the old layout) the last frame's end is unknown, and a cut inside it unseen.
    std::int64_t cut = -1;
    for (std::int64_t i = 0; i < frames && cut < 0; ++i) {
        const std::int64_t end = i + 1 < frames ? start(i + 1) : dataEnd;
        if (end > size)
            cut = i;
    }
    if (dataEnd >= 0) {
        const std::int64_t fileEnd = dataEnd + trailing;
        if (size >= fileEnd)
            return;
        NoteWarning(report,
                    EndsEarly(fileEnd - size, true) + ": " +
                        (cut < 0 ? "its trailing data is cut" : MissingFrames(cut, frames - 1)));
    } else if (cut >= 0) {
        NoteWarning(report, EndsEarly(start(frames - 1) + 1 - size, false) + ": " +
                                MissingFrames(cut, frames - 1));
    }
}

// The seek table: `elements` little-endian 32-bit offsets, which the rest of the file must
// be able to hold.
CodecError ApeHeaderReader::readSeekTable(ApeFileInfo* info, std::int64_t elements) {
    const std::int64_t left = bytesLeft();
    if (elements < 0 || elements * 4 > left)
        return refuse(OpenProblem::ImpossibleField, "a seek table of " + std::to_string(elements) +
                                                        " entries, with " + std::to_string(left) +
                                                        " bytes left in the file");
    auto* table = new (std::nothrow) std::uint32_t[static_cast<std::size_t>(elements)]();
    if (table == nullptr)
        return refuse(OpenProblem::OutOfMemory, "the seek table");
    info->seekTable.reset(table);
    std::uint32_t got = 0;
    stream->Read(table, Mul32(static_cast<std::int32_t>(elements), 4), &got);
    for (std::int64_t i = 0; i < elements; ++i) {
        std::uint8_t bytes[4];
        std::memcpy(bytes, &table[i], 4);
        table[i] = LoadLe32(bytes);
    }
    return ErrorSuccess;
}

// Reads a byte table of the size the header gives into `slot` (a new zeroed array; a file
// that ends inside the table leaves its tail zero). False when the size is negative, more
// than the rest of the file holds, or memory ran out.
bool ApeHeaderReader::readByteTable(std::unique_ptr<std::uint8_t[]>& slot, std::int64_t count,
                                    const char* what) {
    const std::int64_t left = bytesLeft();
    if (count < 0 || count > left) {
        refuse(OpenProblem::ImpossibleField, std::string(what) + " of " + std::to_string(count) +
                                                 " bytes, with " + std::to_string(left) +
                                                 " bytes left in the file");
        return false;
    }
    auto* table = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(count)]();
    if (table == nullptr) {
        refuse(OpenProblem::OutOfMemory, what);
        return false;
    }
    slot.reset(table);
    std::uint32_t got = 0;
    stream->Read(table, static_cast<std::int32_t>(count), &got);
    return true;
}

std::int64_t ApeHeaderReader::bytesLeft() {
    const std::int64_t size = stream->GetSize();
    const std::int64_t position = stream->GetPosition();
    if (size < 0 || position < 0)
        return 0;
    return size - position;
}

bool ApeHeaderReader::skipZeroBytes(std::int32_t* start) {
    stream->Seek(*start, SeekBegin);
    std::vector<std::uint8_t> chunk(kScanChunk);
    std::int64_t position = *start;
    // Reads start small and grow, so that a file without padding is read no further than needed.
    std::int32_t want = 16;
    for (;;) {
        std::uint32_t got = 0;
        const CodecError result = stream->Read(chunk.data(), want, &got);
        if (want < kScanChunk)
            want *= 16;
        std::uint32_t i = 0;
        while (i < got && chunk[i] == 0) ++i;
        position += i;
        if (position > INT32_MAX)
            return false;
        if (i < got || got == 0 || result != ErrorSuccess)
            break;
    }
    *start = static_cast<std::int32_t>(position);
    return true;
}

std::int32_t ApeHeaderReader::searchFrom(std::int32_t start) {
    stream->Seek(start, SeekBegin);
    // A window of candidate offsets [start, start + kSignatureSearchWindow]; the three bytes at
    // the end of each chunk are kept so that a signature across two chunks is seen.
    std::vector<std::uint8_t> buffer(kScanChunk + 3);
    const std::int64_t lastCandidate = static_cast<std::int64_t>(start) + kSignatureSearchWindow;
    std::int64_t bufferStart = start;
    std::size_t have = 0;
    bool first = true;
    // The first read takes the 4 bytes where the signature normally stands; later reads grow,
    // so that opening a file reads no audio data when the signature is where it belongs.
    std::int32_t want = 4;
    for (;;) {
        std::uint32_t got = 0;
        const CodecError result = stream->Read(buffer.data() + have, want, &got);
        want = want < kScanChunk / 16 ? want * 16 : kScanChunk;
        have += got;
        if (first && have < 4)
            return -1;
        first = false;
        for (std::size_t i = 0; i + 4 <= have; ++i) {
            const std::int64_t offset = bufferStart + static_cast<std::int64_t>(i);
            if (offset > lastCandidate || offset > INT32_MAX)
                return -1;
            if (std::memcmp(buffer.data() + i, kSignature, 4) == 0)
                return static_cast<std::int32_t>(offset);
        }
        if (got == 0 || result != ErrorSuccess)
            return -1;
        const std::size_t keep = have < 3 ? have : 3;
        std::memmove(buffer.data(), buffer.data() + have - keep, keep);
        bufferStart += static_cast<std::int64_t>(have - keep);
        have = keep;
    }
}

std::int32_t ApeHeaderReader::LocateSignature(std::int32_t seekToIt) {
    if (stream == nullptr)
        return -1;
    const std::int64_t remembered = stream->GetPosition();
    stream->Seek(0, SeekBegin);
    std::uint8_t id3[10] = {};
    std::uint32_t got = 0;
    stream->Read(id3, 10, &got);

    std::int32_t start = 0;
    bool searchable = true;
    if (id3[0] == 'I' && id3[1] == 'D' && id3[2] == '3') {
        // An ID3v2 tag: a 10-byte header, its body (a size in four 7-bit groups) and, when
        // flag 0x10 is set, a 10-byte footer. Without a footer, zero padding may follow.
        const std::int32_t size = ((id3[6] & 0x7F) << 21) | ((id3[7] & 0x7F) << 14) |
                                  ((id3[8] & 0x7F) << 7) | (id3[9] & 0x7F);
        const bool footer = (id3[5] & 0x10) != 0;
        start = size + (footer ? 20 : 10);
        if (!footer)
            searchable = skipZeroBytes(&start);
    }
    const std::int32_t found = searchable ? searchFrom(start) : -1;
    if (found >= 0 && seekToIt != 0)
        stream->Seek(found, SeekBegin);
    else
        stream->Seek(remembered, SeekBegin);
    return found;
}

CodecError ApeHeaderReader::ParseHeaders(ApeFileInfo* info) {
    if (stream == nullptr || info == nullptr)
        return ErrorInvalidParameter;
    info->signatureOffset = LocateSignature(1);
    if (info->signatureOffset < 0)
        return refuse(OpenProblem::NoSignature, {});
    std::uint8_t start[6] = {};
    std::uint32_t got = 0;
    stream->Read(start, 6, &got);
    if (std::memcmp(start, kSignature, 4) != 0)
        return refuse(OpenProblem::NoSignature, {});
    const std::int32_t version = LoadLe16(start + 4);
    return version < kCurrentLayoutVersion ? ReadOldHeader(info) : ReadCurrentHeader(info);
}

CodecError ApeHeaderReader::ReadCurrentHeader(ApeFileInfo* info) {
    if (stream == nullptr || info == nullptr)
        return ErrorInvalidParameter;
    auto* descriptor = new (std::nothrow) ApeDescriptor{};
    if (descriptor == nullptr)
        return refuse(OpenProblem::OutOfMemory, "the descriptor");
    info->descriptor.reset(descriptor);

    stream->Seek(info->signatureOffset, SeekBegin);
    std::uint8_t d[kDescriptorBytes] = {};
    std::uint32_t got = 0;
    stream->Read(d, kDescriptorBytes, &got);
    std::memcpy(descriptor, d, kDescriptorBytes);
    // The descriptor and the header name their own lengths; later versions may add fields.
    SeekBy(stream, static_cast<std::int64_t>(LoadLeInt32(d + 8)) - got);
    const std::uint32_t descriptorGot = got;

    std::uint8_t h[kHeaderBytes] = {};
    got = 0;
    stream->Read(h, kHeaderBytes, &got);
    SeekBy(stream, static_cast<std::int64_t>(LoadLeInt32(d + 12)) - got);
    if (descriptorGot < kDescriptorBytes || got < kHeaderBytes)
        return refuse(OpenProblem::Truncated, "the file ends after " +
                                                  std::to_string(stream->GetSize()) +
                                                  " bytes, too short to hold an APE header");

    info->version = LoadLe16(d + 4);
    info->compressionLevel = LoadLe16(h + 0);
    info->formatFlags = LoadLe16(h + 2);
    info->blocksPerFrame = LoadLeInt32(h + 4);
    info->finalFrameBlocks = LoadLeInt32(h + 8);
    info->totalFrames = LoadLeInt32(h + 12);
    info->bitsPerSample = LoadLe16(h + 16);
    info->channels = LoadLe16(h + 18);
    info->sampleRate = LoadLeInt32(h + 20);
    const bool synthesised = (info->formatFlags & FlagSynthesiseHeader) != 0;
    info->wavHeaderBytes = synthesised ? kSynthesisedHeaderBytes : LoadLeInt32(d + 20);
    info->wavTrailingBytes = LoadLeInt32(d + 32);
    ComputeDerivedFields(info, stream->GetSize());

    const std::uint32_t seekTableBytes = LoadLe32(d + 16);
    const auto elements = static_cast<std::int32_t>(seekTableBytes / 4);
    info->seekTableElements = elements;
    // Where the data ends by the descriptor: its tables, the stored WAV header and the frames
    // (a 64-bit size in two halves); the trailing bytes follow.
    const std::int64_t storedHeader = LoadLe32(d + 20);
    const std::int64_t frameData = static_cast<std::int64_t>(LoadLe32(d + 24)) |
                                   (static_cast<std::int64_t>(LoadLe32(d + 28)) << 32);
    const std::int64_t dataEnd = static_cast<std::int64_t>(info->signatureOffset) +
                                 LoadLeInt32(d + 8) + LoadLeInt32(d + 12) + seekTableBytes +
                                 storedHeader + frameData;
    const bool sane = plausible(*info) && LoadLeInt32(d + 8) >= kDescriptorBytes &&
                      LoadLeInt32(d + 12) >= kHeaderBytes && frameData > 0;
    const std::int64_t fileEnd = dataEnd + info->wavTrailingBytes;
    if (sane && static_cast<std::int64_t>(elements) * 4 > bytesLeft())
        return refuseCut(*info, fileEnd - stream->GetSize(), true);
    if (readSeekTable(info, elements) != ErrorSuccess)
        return ErrorGeneral;

    if (!synthesised && sane && info->wavHeaderBytes > bytesLeft())
        return refuseCut(*info, fileEnd - stream->GetSize(), true);
    if (!synthesised &&
        !readByteTable(info->wavHeaderData, info->wavHeaderBytes, "a stored WAV header"))
        return ErrorGeneral;
    if (sane)
        noteCut(*info, dataEnd, info->wavTrailingBytes);
    return ErrorSuccess;
}

CodecError ApeHeaderReader::ReadOldHeader(ApeFileInfo* info) {
    if (stream == nullptr || info == nullptr)
        return ErrorInvalidParameter;
    stream->Seek(info->signatureOffset, SeekBegin);
    std::uint8_t h[kOldHeaderBytes] = {};
    std::uint32_t got = 0;
    stream->Read(h, kOldHeaderBytes, &got);
    if (got < kOldHeaderBytes)
        return refuse(OpenProblem::Truncated, "the file ends after " +
                                                  std::to_string(stream->GetSize()) +
                                                  " bytes, too short to hold an APE header");
    const std::int32_t totalFrames = LoadLeInt32(h + 24);
    if (totalFrames == 0)
        return refuse(OpenProblem::ImpossibleField, "a frame count of 0");

    const std::int32_t flags = LoadLe16(h + 8);
    if (flags & FlagPeakLevel) {
        std::uint8_t peak[4];
        stream->Read(peak, 4, &got);
    }
    if (flags & FlagSeekElements) {
        std::uint8_t count[4] = {};
        stream->Read(count, 4, &got);
        info->seekTableElements = LoadLeInt32(count);
    } else {
        info->seekTableElements = totalFrames;
    }

    const std::int32_t version = LoadLe16(h + 4);
    info->version = version;
    info->compressionLevel = LoadLe16(h + 6);
    info->formatFlags = flags;
    info->totalFrames = totalFrames;
    info->finalFrameBlocks = LoadLeInt32(h + 28);
    info->channels = LoadLe16(h + 10);
    info->sampleRate = LoadLeInt32(h + 12);
    info->wavTrailingBytes = LoadLeInt32(h + 20);
    const bool synthesised = (flags & FlagSynthesiseHeader) != 0;
    info->wavHeaderBytes = synthesised ? kSynthesisedHeaderBytes : LoadLeInt32(h + 16);

    if (version >= 3900 || (version >= 3800 && info->compressionLevel == 4000))
        info->blocksPerFrame = 73728;
    else
        info->blocksPerFrame = 9216;
    if (version >= 3950)
        info->blocksPerFrame = 294912;

    if (flags & Flag8Bit)
        info->bitsPerSample = 8;
    else if (flags & Flag24Bit)
        info->bitsPerSample = 24;
    else
        info->bitsPerSample = 16;
    ComputeDerivedFields(info, stream->GetSize());

    // The old layout gives no size for its frames: only how far its tables reach is known.
    const std::int32_t elements = info->seekTableElements;
    const std::int64_t tables =
        (synthesised ? 0 : static_cast<std::int64_t>(info->wavHeaderBytes)) +
        static_cast<std::int64_t>(elements) * 4;
    if (plausible(*info) && info->wavHeaderBytes >= 0 && tables > bytesLeft())
        return refuseCut(*info, tables - bytesLeft(), false);
    if (!synthesised &&
        !readByteTable(info->wavHeaderData, info->wavHeaderBytes, "a stored WAV header"))
        return ErrorGeneral;

    if (readSeekTable(info, elements) != ErrorSuccess)
        return ErrorGeneral;

    if (version <= 3800 && !readByteTable(info->seekBitTable, elements, "a seek bit table"))
        return ErrorGeneral;
    noteCut(*info, -1, 0);
    return ErrorSuccess;
}

void ComputeDerivedFields(ApeFileInfo* info, std::int64_t fileSize) {
    info->bytesPerSample = info->bitsPerSample / 8;
    info->blockAlign = Mul32(info->bytesPerSample, info->channels);
    info->totalBlocks = info->totalFrames == 0
                            ? 0
                            : Add32(Mul32(Sub32(info->totalFrames, 1), info->blocksPerFrame),
                                    info->finalFrameBlocks);
    info->wavDataBytes = Mul32(info->blockAlign, info->totalBlocks);
    info->wavTotalBytes =
        Add32(Add32(info->wavDataBytes, info->wavHeaderBytes), info->wavTrailingBytes);
    info->fileBytes = fileSize;
    info->apeTotalBytes = static_cast<std::int32_t>(std::min<std::int64_t>(fileSize, INT32_MAX));
    // A header without a sample rate has no length (and so no average bitrate).
    info->lengthMs = info->sampleRate == 0
                         ? 0
                         : TruncToInt32(static_cast<double>(info->totalBlocks) * 1000.0 /
                                        static_cast<double>(info->sampleRate));
    info->averageBitrate =
        info->lengthMs > 0
            ? TruncToInt32(static_cast<double>(info->fileBytes) * 8.0 / info->lengthMs)
            : 0;
    info->decompressedBitrate = Mul32(Mul32(info->sampleRate, info->blockAlign), 8) / 1000;
}

}  // namespace ape
