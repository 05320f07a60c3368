// The shared exercises of the fuzz targets. Every promise checked here is one the decoder
// makes for any input, damaged or not; a check that fails is a finding.
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "codec/container/ape_file_info.h"
#include "codec/container/ape_source.h"
#include "codec/container/tag_reader.h"
#include "codec/container/wave_format.h"
#include "codec/decode/decoder.h"
#include "codec/io/byte_stream.h"
#include "codec/io/memory_stream.h"
#include "codec/io/text_convert.h"

namespace fuzzing {

namespace {

using ape::QueryValue;

constexpr std::uint8_t kCanary = 0xA5;
constexpr std::size_t kCanaryBytes = 16;
// Most bytes asked of a buffer query; beyond it the buffer is simply too small.
constexpr QueryValue kMaxBufferBytes = 1 << 20;

bool IsKnownResult(ape::CodecError result) {
    return result == ape::ErrorSuccess || result == ape::ErrorGeneral || result == ape::ErrorRead ||
           result == ape::ErrorMemory || result == ape::ErrorBadArgument;
}

// Touches every byte of a table the record claims to own, so that the sanitizer sees a table
// shorter than its count.
std::uint32_t Touch(const void* data, std::int64_t bytes) {
    std::uint32_t sum = 0;
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::int64_t i = 0; i < bytes; ++i) sum += p[i];
    return sum;
}

void CheckRecord(const ape::ApeFileInfo& info) {
    FUZZ_CHECK(info.seekTableElements >= 0 || !info.seekTable);
    volatile std::uint32_t sink = 0;
    if (info.seekTable)
        sink = sink +
               Touch(info.seekTable.get(), 4 * static_cast<std::int64_t>(info.seekTableElements));
    if (info.seekBitTable)
        sink = sink + Touch(info.seekBitTable.get(), info.seekTableElements);
    if (info.wavHeaderData) {
        FUZZ_CHECK(info.wavHeaderBytes >= 0);
        sink = sink + Touch(info.wavHeaderData.get(), info.wavHeaderBytes);
    }
    if (info.descriptor)
        sink = sink + Touch(info.descriptor.get(), sizeof(ape::ApeDescriptor));
}

// Every query number, those around the ranges included, with the parameters each one takes.
template <typename Query>
void AskQueries(Query&& query, Choices& choices) {
    const QueryValue frames = query(ape::TotalFrames, 0, 0);
    const QueryValue frameArgs[] = {
        -1,     0,          1,         frames / 2, frames - 1,
        frames, frames + 1, INT32_MAX, INT32_MIN,  choices.in(-2, 2) + frames / 3};
    for (std::int32_t field = 998; field <= 3001; ++field) {
        if (field == 1032)
            field = 1998;
        if (field == 2007)
            field = 2998;
        switch (field) {
            case ape::WavHeaderData:
            case ape::WavTrailingData: {
                const QueryValue size =
                    query(field == ape::WavHeaderData ? ape::WavHeaderBytes : ape::WavTrailingBytes,
                          0, 0);
                const QueryValue capacity = std::clamp<QueryValue>(size, 0, kMaxBufferBytes);
                // Exactly the bytes asked for, so that the sanitizer sees a write past them.
                std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[capacity + 1]);
                query(field, reinterpret_cast<QueryValue>(buffer.get()), capacity);
                if (capacity > 0)
                    query(field, reinterpret_cast<QueryValue>(buffer.get()), capacity - 1);
                query(field, 0, capacity);
                break;
            }
            case ape::WaveFormat: {
                ape::WaveFormatEx format{};
                query(field, reinterpret_cast<QueryValue>(&format), 0);
                query(field, 0, 0);
                break;
            }
            case ape::ByteStreamPtr: {
                auto* stream = reinterpret_cast<ape::ByteStream*>(query(field, 0, 0));
                if (stream != nullptr) {
                    stream->GetSize();
                    stream->GetPosition();
                }
                break;
            }
            case ape::TagReaderPtr: {
                auto* tags = reinterpret_cast<ape::TagReader*>(query(field, 0, 0));
                if (tags != nullptr)
                    ReadEveryField(*tags);
                break;
            }
            case ape::FileInfoPtr: {
                const auto* info = reinterpret_cast<const ape::ApeFileInfo*>(query(field, 0, 0));
                if (info != nullptr)
                    CheckRecord(*info);
                break;
            }
            case ape::FrameBitrate:
            case ape::SeekBit:
            case ape::SeekByte:
            case ape::FrameBytes:
            case ape::FrameBlocks:
                for (QueryValue frame : frameArgs) query(field, frame, 0);
                break;
            default:
                query(field, 0, 0);
                query(field, -1, -1);
                break;
        }
    }
}

// One DecodeBlocks call into a buffer of exactly its size and a guard behind it, with the
// promises every call keeps. Returns the blocks delivered, which stand at buffer.data().
std::int32_t DecodeChecked(ape::Decoder& decoder, std::int32_t want, std::int64_t position,
                           std::int64_t total, std::int32_t blockAlign,
                           std::vector<std::uint8_t>& buffer) {
    const std::size_t bytes = static_cast<std::size_t>(want) * static_cast<std::size_t>(blockAlign);
    buffer.assign(bytes + kCanaryBytes, kCanary);
    std::int32_t got = -7;
    const ape::CodecError result = decoder.DecodeBlocks(buffer.data(), want, &got);
    FUZZ_CHECK(IsKnownResult(result));
    const std::int64_t left = std::min<std::int64_t>(want, total - position);
    // A damaged frame is delivered as silence: every block up to the end comes out.
    if (result == ape::ErrorSuccess || result == ape::ErrorGeneral)
        FUZZ_CHECK(got == left);
    else
        FUZZ_CHECK(got >= 0 && got <= left);
    for (std::size_t i = static_cast<std::size_t>(got) * static_cast<std::size_t>(blockAlign);
         i < buffer.size(); ++i)
        FUZZ_CHECK(buffer[i] == kCanary);
    FUZZ_CHECK(decoder.Query(ape::DecodeCurrentBlock) == position + got);
    return got;
}

// A seek with its promises: the position is the target held within the blocks there are.
// Returns the position, or −1 when the decoder could not seek (then nothing is promised).
std::int64_t SeekChecked(ape::Decoder& decoder, std::int64_t target, std::int64_t total) {
    const ape::CodecError result = decoder.SeekToBlock(static_cast<std::int32_t>(target));
    FUZZ_CHECK(IsKnownResult(result));
    if (result != ape::ErrorSuccess && result != ape::ErrorGeneral)
        return -1;
    const std::int64_t expected = total == 0 ? 0 : std::clamp<std::int64_t>(target, 0, total - 1);
    FUZZ_CHECK(decoder.Query(ape::DecodeCurrentBlock) == expected);
    return expected;
}

std::vector<std::uint8_t> DecodeAt(ape::Decoder& decoder, std::int64_t target, std::int32_t want,
                                   std::int64_t total, std::int32_t blockAlign, bool* positioned) {
    std::vector<std::uint8_t> buffer;
    const std::int64_t at = SeekChecked(decoder, target, total);
    *positioned = at >= 0;
    if (at < 0)
        return buffer;
    const std::int32_t got = DecodeChecked(decoder, want, at, total, blockAlign, buffer);
    buffer.resize(static_cast<std::size_t>(got) * static_cast<std::size_t>(blockAlign));
    return buffer;
}

}  // namespace

void CheckFailed(const char* file, int line, const char* condition) {
    std::fprintf(stderr, "%s:%d: broken promise: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

void MemoryFiles::add(std::u16string name, const std::uint8_t* data, std::size_t size) {
    files.push_back(File{std::move(name), data, size});
}

void MemoryFiles::addForAnyOtherName(const std::uint8_t* data, std::size_t size) {
    others = File{std::u16string(), data, size};
    hasOthers = true;
}

ape::ByteStream* MemoryFiles::OpenStream(const char16_t* path) {
    if (path == nullptr)
        return nullptr;
    for (const File& file : files)
        if (file.name == path)
            return new ape::MemoryStream(file.data, file.size);
    return hasOthers ? new ape::MemoryStream(others.data, others.size) : nullptr;
}

Choices::Choices(const std::uint8_t* data, std::size_t size) : state(0xCBF29CE484222325u) {
    for (std::size_t i = 0; i < size; ++i) state = (state ^ data[i]) * 0x100000001B3u;
}

std::uint64_t Choices::next() {
    // splitmix64
    state += 0x9E3779B97F4A7C15u;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

std::int64_t Choices::in(std::int64_t low, std::int64_t high) {
    const auto span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) + 1;
    if (span == 0)
        return static_cast<std::int64_t>(next());
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + next() % span);
}

void AskEveryQuery(ape::Decoder& decoder, Choices& choices) {
    AskQueries([&decoder](std::int32_t field, QueryValue a,
                          QueryValue b) { return decoder.Query(field, a, b); },
               choices);
}

void AskEverySourceQuery(ape::ApeSource& source, Choices& choices) {
    AskQueries([&source](std::int32_t field, QueryValue a,
                         QueryValue b) { return source.Query(field, a, b); },
               choices);
}

void ReadEveryField(ape::TagReader& tags) {
    const std::int32_t count = tags.FieldCount();
    FUZZ_CHECK(count >= 0 && count <= ape::kMaxTagFields);
    FUZZ_CHECK(tags.TagSize() >= 0);
    FUZZ_CHECK(tags.ApeTagVersion() <= 2000);
    FUZZ_CHECK(tags.HasApeTag() || tags.ApeTagVersion() == -1);
    // Fields come from a tag; the ID3v1 tag's only where there is no APE tag.
    FUZZ_CHECK(tags.HasApeTag() || tags.HasId3Tag() || (count == 0 && tags.TagSize() == 0));
    FUZZ_CHECK(tags.Field(-1) == nullptr && tags.Field(count) == nullptr);
    FUZZ_CHECK(tags.IndexOfField(nullptr) == -1);
    for (std::int32_t i = 0; i < count; ++i) {
        const ape::TagField* field = tags.Field(i);
        FUZZ_CHECK(field != nullptr && field->name && field->value && field->valueLength >= 0);
        // The value ends in two zero bytes, so that it reads as text of either width.
        FUZZ_CHECK(field->value[static_cast<std::size_t>(field->valueLength)] == 0);
        FUZZ_CHECK(field->value[static_cast<std::size_t>(field->valueLength) + 1] == 0);
        // Names are unique without regard to case: each is found in its own slot.
        FUZZ_CHECK(tags.IndexOfField(field->name.get()) == i);
        // Names are printable ASCII: their UTF-8 has a byte for every unit.
        const std::u16string name(field->name.get());
        FUZZ_CHECK(ape::EncodeUtf8(name.c_str()).size() == name.size());
        const auto* text = reinterpret_cast<const char*>(field->value.get());
        const auto length = static_cast<std::size_t>(field->valueLength);
        std::size_t units = 0;
        const std::string clean = ape::CleanUtf8(text, length, SIZE_MAX, &units);
        FUZZ_CHECK(ape::DecodeUtf8(text, length).size() == units);
        FUZZ_CHECK(ape::DecodeUtf8(clean.data(), clean.size()).size() == units);
        ape::AnsiToUtf8(text);
    }
}

void DecodeAndSeek(ape::Decoder& decoder, Choices& choices) {
    const auto blockAlign = static_cast<std::int32_t>(decoder.Query(ape::BlockAlign));
    FUZZ_CHECK(blockAlign == 1 || blockAlign == 2 || blockAlign == 3 || blockAlign == 4 ||
               blockAlign == 6);
    const std::int64_t total = decoder.Query(ape::DecodeTotalBlocks);
    FUZZ_CHECK(total >= 0 && total <= INT32_MAX);
    FUZZ_CHECK(decoder.Query(ape::DecodeCurrentBlock) == 0);
    const std::int64_t limit = std::min(total, MaxDecodedBlocks);
    const auto align = static_cast<std::size_t>(blockAlign);

    // First pass: calls of a fixed size, the bytes kept.
    std::vector<std::uint8_t> whole(static_cast<std::size_t>(limit) * align);
    std::vector<std::uint8_t> buffer;
    std::int64_t done = 0;
    while (done < limit) {
        const auto want = static_cast<std::int32_t>(std::min<std::int64_t>(4096, limit - done));
        const std::int32_t got = DecodeChecked(decoder, want, done, total, blockAlign, buffer);
        if (got == 0)
            break;
        std::memcpy(whole.data() + static_cast<std::size_t>(done) * align, buffer.data(),
                    static_cast<std::size_t>(got) * align);
        done += got;
    }
    const std::int64_t firstPass = done;

    // A call without a buffer delivers nothing and moves nothing.
    std::int32_t got = -7;
    const ape::CodecError nullResult = decoder.DecodeBlocks(nullptr, 1, &got);
    FUZZ_CHECK(IsKnownResult(nullResult) && got == 0);
    FUZZ_CHECK(decoder.Query(ape::DecodeCurrentBlock) == firstPass);

    // Second pass from the start, in calls of any size: the same bytes.
    if (SeekChecked(decoder, 0, total) == 0) {
        done = 0;
        while (done < firstPass) {
            const auto want = static_cast<std::int32_t>(
                std::min<std::int64_t>(choices.in(1, 9000), firstPass - done));
            const std::int32_t part = DecodeChecked(decoder, want, done, total, blockAlign, buffer);
            if (part == 0)
                break;
            FUZZ_CHECK(std::memcmp(buffer.data(),
                                   whole.data() + static_cast<std::size_t>(done) * align,
                                   static_cast<std::size_t>(part) * align) == 0);
            done += part;
        }
    }

    // Seeks: the edges, frame boundaries, and anywhere.
    const std::int64_t blocksPerFrame = std::max<QueryValue>(decoder.Query(ape::BlocksPerFrame), 1);
    for (int i = 0; i < 5; ++i) {
        std::int64_t target = 0;
        switch (choices.in(0, 6)) {
            case 0:
                target = 0;
                break;
            case 1:
                target = total - 1;
                break;
            case 2:
                target = total + choices.in(0, 1000);
                break;
            case 3:
                target = -1 - choices.in(0, 1000);
                break;
            case 4:
                target =
                    choices.in(0, total / blocksPerFrame + 1) * blocksPerFrame + choices.in(-1, 1);
                break;
            default:
                target = choices.in(0, std::max<std::int64_t>(total - 1, 0));
                break;
        }
        target = std::clamp<std::int64_t>(target, INT32_MIN, INT32_MAX);
        const auto want = static_cast<std::int32_t>(choices.in(1, 4096));
        bool positioned = false;
        DecodeAt(decoder, target, want, total, blockAlign, &positioned);
        if (i > 0 || !positioned || total == 0)
            continue;
        // The same seek again, and once more after a visit further on: a frame is found and
        // decoded the same way whatever was decoded before. (The first seek above only sets
        // the stage: a legacy frame reached right after its predecessor is read on from where
        // that one ended, not through the seek table, and the two agree only in honest files.)
        bool again = false;
        const std::vector<std::uint8_t> second =
            DecodeAt(decoder, target, want, total, blockAlign, &again);
        const std::int64_t from = std::clamp<std::int64_t>(target, 0, total - 1);
        bool elsewhere = false;
        DecodeAt(decoder, choices.in(from, total - 1),
                 static_cast<std::int32_t>(choices.in(1, 4096)), total, blockAlign, &elsewhere);
        bool third = false;
        const std::vector<std::uint8_t> last =
            DecodeAt(decoder, target, want, total, blockAlign, &third);
        if (again && third)
            FUZZ_CHECK(second == last);
    }
}

std::vector<std::uint8_t> ReadInput(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

}  // namespace fuzzing
