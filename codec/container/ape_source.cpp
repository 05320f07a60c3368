// ApeSource: opens the file, reads its headers and its tag's size, and answers the information
// queries from the record. Decoding, and the decoder-only queries, are left to the decoders.
#include "codec/container/ape_source.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "codec/codec_arith.h"
#include "codec/container/ape_header_reader.h"
#include "codec/container/tag_reader.h"
#include "codec/container/wave_format.h"

namespace ape {

namespace {

// Names of these two forms are network locations: their tag is read only when first needed.
bool IsNetworkName(const char16_t* path) {
    // Both prefixes are seven code units long, the count the loop below runs to, and lower case,
    // because only the path is folded.
    static const char16_t* const kPrefixes[] = {u"http://", u"m01p://"};
    if (path == nullptr)
        return false;
    for (const char16_t* prefix : kPrefixes) {
        std::int32_t i = 0;
        // A shorter path stops here at its own terminator, which matches no prefix character: for
        // "ht" the loop breaks at i = 2 and nothing further is read.
        for (; i < 7; ++i) {
            char16_t c = path[i];
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c + 32);
            if (c != prefix[i])
                break;
        }
        if (i == 7)
            return true;
    }
    return false;
}

// A 64-bit number as a query answers it: whole where the answer is 64 bits wide (and below
// 2 GiB on any width, as the 32-bit answers always were), held at the ends otherwise.
QueryValue AsAnswer(std::int64_t value) {
    constexpr std::int64_t lowest = std::numeric_limits<QueryValue>::min();
    constexpr std::int64_t highest = std::numeric_limits<QueryValue>::max();
    return static_cast<QueryValue>(std::clamp(value, lowest, highest));
}

}  // namespace

// The order matters: the stream is opened first, the headers are parsed from it into info, and the
// tag reader comes last, since one made here borrows that same stream.
ApeSource::ApeSource(CodecError* error, const char16_t* path, TagReader* handedTagReader,
                     StreamOpener& opener, OpenReport* report) {
    CodecError ignored = ErrorSuccess;
    if (error == nullptr)
        error = &ignored;
    *error = ErrorSuccess;
    releaseAll();

    std::string why;
    ByteStream* file = opener.OpenExplained(path, report != nullptr ? &why : nullptr);
    stream.reset(file);
    bool usable = file != nullptr;
    if (!usable)
        NoteProblem(report, OpenProblem::CannotOpen, std::move(why));
    if (usable) {
        ApeHeaderReader reader(stream.get(), report);
        usable = reader.ParseHeaders(&info) == ErrorSuccess;
        if (usable)
            initialised = true;
    }
    // A file that does not open and a header that does not parse both end here with one code. The
    // plain numbers in info keep whatever the parser left in them.
    if (!usable) {
        releaseAll();
        // releaseAll() cannot free the handed reader, because tagReader has not taken it yet.
        delete handedTagReader;
        *error = ErrorInvalidInput;
        return;
    }
    if (handedTagReader != nullptr) {
        tagReader.reset(handedTagReader);
    } else {
        // The second argument asks for a scan at once. For a network name it is false, and the
        // scan waits until something asks for the tag, such as tagBytes() when the last frame's
        // length is wanted.
        tagReader.reset(new TagReader(stream.get(), !IsNetworkName(path)));
    }
}

ApeSource::~ApeSource() {
    releaseAll();
}

// The stream goes before the tag reader that may borrow it; this works because the reader's
// destructor frees its fields without touching a borrowed stream.
void ApeSource::releaseAll() {
    stream.reset();
    info.wavHeaderData.reset();
    info.seekBitTable.reset();
    info.seekTable.reset();
    info.descriptor.reset();
    tagReader.reset();
    // The count is cleared with the tables, so frameOffset() and the SeekBit query turn down every
    // frame number afterwards.
    info.seekTableElements = 0;
    initialised = false;
}

std::int32_t ApeSource::tagBytes() {
    return tagReader ? tagReader->TagSize() : 0;
}

std::int64_t ApeSource::frameOffset(std::int64_t frame) const {
    // The table may hold fewer entries than there are frames, so both counts are checked. An entry
    // of 5,000 with the signature at 100 gives 5,100.
    if (frame < 0 || frame >= info.totalFrames || frame >= info.seekTableElements ||
        !info.seekTable)
        return 0;
    // Entries are unsigned offsets from the signature: a file of up to 4 GiB past it.
    return static_cast<std::int64_t>(info.seekTable[frame]) + info.signatureOffset;
}

std::int64_t ApeSource::frameLength(std::int64_t frame) {
    if (frame < 0 || frame >= info.totalFrames || !stream)
        return -1;
    // The last frame has no next entry to measure against, so it runs up to the trailing WAV data,
    // which lies before the tag. With a 1,000,000-byte file, 44 trailing bytes, a 160-byte tag and
    // a start at 990,000, the length is 999,796 − 990,000 = 9,796.
    if (frame == info.totalFrames - 1) {
        const std::int64_t end = stream->GetSize() - info.wavTrailingBytes - tagBytes();
        return end - frameOffset(frame);
    }
    return frameOffset(frame + 1) - frameOffset(frame);
}

QueryValue ApeSource::frameBlocks(QueryValue frame) const {
    if (frame < 0 || frame >= info.totalFrames)
        return -1;
    return frame == info.totalFrames - 1 ? info.finalFrameBlocks : info.blocksPerFrame;
}

QueryValue ApeSource::frameBitrate(QueryValue frame) {
    const std::int64_t bytes = frameLength(frame);
    const auto blocks = static_cast<std::int32_t>(frameBlocks(frame));
    if (bytes <= 0 || blocks <= 0 || info.sampleRate <= 0)
        return 0;
    // Bits per millisecond equal kilobits per second, so no further scaling follows: 44,100 blocks
    // at 44,100 Hz last 1,000 ms, and 100,000 bytes in that time give 800.
    const std::int32_t ms = Div32(Mul32(blocks, 1000), info.sampleRate);
    // A very short frame comes to 0 ms, which must not reach the division: 40 blocks at 44,100 Hz
    // give 40,000 / 44,100 = 0.
    if (ms <= 0)
        return 0;
    return static_cast<QueryValue>(std::min<std::int64_t>(bytes * 8 / ms, INT32_MAX));
}

QueryValue ApeSource::wavHeaderData(QueryValue buffer, QueryValue capacity) {
    auto* out = reinterpret_cast<unsigned char*>(buffer);
    if (out == nullptr)
        return -1;
    // With this flag the header is built from the format fields, and the stored bytes and their
    // count are not consulted.
    if (info.formatFlags & FlagSynthesiseHeader) {
        if (capacity < kWaveHeaderSize)
            return -1;
        WaveFormatEx format{};
        FillWaveFormatEx(&format, info.sampleRate, info.bitsPerSample, info.channels);
        unsigned char header[kWaveHeaderSize];
        FillWaveHeader(header, info.wavDataBytes, &format, info.wavTrailingBytes);
        std::memcpy(out, header, kWaveHeaderSize);
        return 0;
    }
    if (info.wavHeaderBytes > capacity)
        return -1;
    if (info.wavHeaderBytes <= 0)
        return 0;
    if (!info.wavHeaderData)
        return -1;
    std::memcpy(out, info.wavHeaderData.get(), static_cast<std::size_t>(info.wavHeaderBytes));
    return 0;
}

QueryValue ApeSource::wavTrailingData(QueryValue buffer, QueryValue capacity) {
    const std::int32_t trailing = info.wavTrailingBytes;
    if (trailing > capacity)
        return -1;
    // No buffer is needed when there is nothing to copy, so the null test comes after this one.
    if (trailing <= 0)
        return 0;
    auto* out = reinterpret_cast<unsigned char*>(buffer);
    if (out == nullptr || !stream)
        return -1;
    // The trailing data stands right before the tag; a header that places it outside the file
    // has none to give.
    const std::int64_t back = static_cast<std::int64_t>(trailing) + tagBytes();
    if (back > stream->GetSize())
        return -1;
    // The stream is shared with whoever got it through byteStream(), so its position is put back
    // whether or not the read succeeds.
    const std::int64_t remembered = stream->GetPosition();
    stream->Seek(-back, SeekEnd);
    std::uint32_t got = 0;
    const CodecError result = stream->Read(out, trailing, &got);
    stream->Seek(remembered, SeekBegin);
    return (result == ErrorSuccess && got == static_cast<std::uint32_t>(trailing)) ? 0 : -1;
}

// What the parameters mean depends on the field: a frame number, or an address carried as an
// integer, with the buffer's capacity second for the two WAV data fields. An unknown field answers
// −1, which is also the failure value of several known ones.
QueryValue ApeSource::Query(std::int32_t field, QueryValue param1, QueryValue param2) {
    switch (field) {
        case Version:
            return info.version;
        case CompressionLevel:
            return info.compressionLevel;
        case FormatFlags:
            return info.formatFlags;
        case SampleRate:
            return info.sampleRate;
        case BitsPerSample:
            return info.bitsPerSample;
        case BytesPerSample:
            return info.bytesPerSample;
        case Channels:
            return info.channels;
        case BlockAlign:
            return info.blockAlign;
        case BlocksPerFrame:
            return info.blocksPerFrame;
        case FinalFrameBlocks:
            return info.finalFrameBlocks;
        case TotalFrames:
            return info.totalFrames;
        case WavHeaderBytes:
            return info.wavHeaderBytes;
        case WavTrailingBytes:
            return info.wavTrailingBytes;
        case WavDataBytes:
            return info.wavDataBytes;
        case WavTotalBytes:
            return info.wavTotalBytes;
        case ApeTotalBytes:
            return AsAnswer(info.fileBytes);
        case TotalBlocks:
            return info.totalBlocks;
        case LengthMs:
            return info.lengthMs;
        case AverageBitrate:
            return info.averageBitrate;
        case FrameBitrate:
            return frameBitrate(param1);
        case DecompressedBitrate:
            return info.decompressedBitrate;
        case SeekBit:
            // Bit offsets are given only up to version 3800; later files and frames without an
            // entry answer 0.
            if (info.version > 3800 || param1 < 0 || param1 >= info.totalFrames ||
                param1 >= info.seekTableElements || !info.seekBitTable)
                return 0;
            return info.seekBitTable[param1];
        case SeekByte:
            return AsAnswer(frameOffset(param1));
        case WavHeaderData:
            return wavHeaderData(param1, param2);
        case WavTrailingData:
            return wavTrailingData(param1, param2);
        case WaveFormat: {
            auto* format = reinterpret_cast<WaveFormatEx*>(param1);
            if (format == nullptr)
                return -1;
            return FillWaveFormatEx(format, info.sampleRate, info.bitsPerSample, info.channels);
        }
        case ByteStreamPtr:
            return reinterpret_cast<QueryValue>(byteStream());
        case FrameBytes:
            return AsAnswer(frameLength(param1));
        case FrameBlocks:
            return frameBlocks(param1);
        case TagReaderPtr:
            return reinterpret_cast<QueryValue>(tags());
        case FileInfoPtr:
            return reinterpret_cast<QueryValue>(&fileInfo());
        default:
            return -1;
    }
}

}  // namespace ape
