// The bit-reader base: buffer creation, positioning, refills and raw bit reads. Every buffer
// access is bounded by the buffer, whatever position damaged data leads to; the interval
// decoding is RangeDecoder's, the legacy prefix codes the legacy reader's.
#include "codec/decode/bit_reader.h"

#include <cstring>
#include <new>

#include "codec/io/byte_stream.h"

namespace ape {

BitReader::~BitReader() {
    delete[] buffer;
}

CodecError BitReader::fillFrom(std::int32_t firstWord, std::int32_t count) {
    if (count <= 0)
        return ErrorSuccess;
    auto* bytes = reinterpret_cast<unsigned char*>(buffer + firstWord);
    std::uint32_t got = 0;
    CodecError result = ErrorRead;
    if (stream != nullptr) {
        result = stream->Read(bytes, count, &got) == 0 ? ErrorSuccess : ErrorRead;
        if (got > static_cast<std::uint32_t>(count))
            got = static_cast<std::uint32_t>(count);
    }
    // A short read at the end of the file leaves zeros, never stale data of an earlier fill.
    std::memset(bytes + got, 0, static_cast<std::size_t>(count) - got);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    for (std::int32_t i = firstWord; i < firstWord + count / 4; ++i)
        buffer[i] = __builtin_bswap32(buffer[i]);
#endif
    return result;
}

CodecError BitReader::refillKeeping(std::uint32_t keepWords) {
    const std::uint32_t consumed = bitPosition / 32;
    if (buffer == nullptr || consumed <= keepWords)
        return ErrorSuccess;
    const std::uint32_t words = static_cast<std::uint32_t>(wordCount);
    std::uint32_t drop = consumed - keepWords;
    CodecError result;
    if (drop >= words) {
        // The position ran past the whole window (only damaged data does that): skip the
        // words in between in the file and fill the window afresh.
        const std::uint32_t skip = drop - words;
        if (skip > 0 && stream != nullptr)
            stream->Seek(static_cast<std::int64_t>(skip) * 4, SeekCurrent);
        result = fillFrom(0, byteCount);
    } else {
        std::memmove(buffer, buffer + drop, static_cast<std::size_t>(words - drop) * 4U);
        result =
            fillFrom(static_cast<std::int32_t>(words - drop), static_cast<std::int32_t>(drop * 4U));
    }
    bitPosition -= drop * 32U;
    return result;
}

CodecError BitReader::refill() {
    return refillKeeping(0);
}

CodecError BitReader::seekTo(std::int64_t bytePosition, std::uint32_t bitOffset) {
    // A new position starts a new reading: a failure of what was read before is forgotten.
    decodeFailed = false;
    bitPosition = bitOffset;
    if (buffer == nullptr || stream == nullptr)
        return ErrorRead;
    if (bytePosition != -1 && stream->Seek(bytePosition, SeekBegin) != 0)
        return ErrorRead;
    return fillFrom(0, byteCount);
}

std::uint32_t BitReader::alignToByte() {
    bitPosition = (bitPosition + 7U) & ~7U;
    return bitPosition;
}

CodecError BitReader::create(ByteStream* source, std::int32_t size, std::int32_t fileVersion) {
    if (source == nullptr || size <= 0)
        return ErrorBadArgument;
    delete[] buffer;
    wordCount = size / 4;
    byteCount = wordCount * 4;
    bitCount = static_cast<std::uint32_t>(byteCount) * 8U;
    stream = source;
    version = fileVersion;
    bitPosition = 0;
    // Cleared, so that nothing read before the first fill depends on old memory; one zero
    // word more than the window, so that two neighbouring words can always be read at once.
    buffer = new (std::nothrow) std::uint32_t[static_cast<std::size_t>(wordCount) + 1]();
    if (buffer == nullptr) {
        wordCount = byteCount = 0;
        bitCount = 0;
        return ErrorMemory;
    }
    return ErrorSuccess;
}

std::uint32_t BitReader::readBits(std::uint32_t n) {
    if (n == 0)
        return 0;
    if (n > 32)
        n = 32;
    if (static_cast<std::uint64_t>(bitPosition) + n >= bitCount)
        refillKeeping(0);
    const std::uint32_t index = bitPosition >> 5;
    const std::uint32_t left = 32U - (bitPosition & 31U);  // unread bits of the current word
    bitPosition += n;
    const std::uint32_t word = left == 32U ? wordAt(index) : wordAt(index) & ((1U << left) - 1U);
    if (left >= n)
        return word >> (left - n);
    return (word << (n - left)) | (wordAt(index + 1U) >> (32U - (n - left)));
}

}  // namespace ape
