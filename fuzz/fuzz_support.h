// What the fuzz targets share: a check that stops the run on a broken promise, files by name
// from memory, numbers drawn from the input, and the exercises of a decoder and of a source
// (every query, whole decoding, a seek sequence) with the promises they check on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "codec/codec_types.h"
#include "codec/io/stream_opener.h"

namespace ape {
class ApeSource;
class Decoder;
class TagReader;
}  // namespace ape

namespace fuzzing {

// Reports a broken promise and aborts, so that the engine (or the replay) stops on it.
[[noreturn]] void CheckFailed(const char* file, int line, const char* condition);
#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::fuzzing::CheckFailed(__FILE__, __LINE__, #condition))

// Files by name, each a stretch of bytes that the caller keeps alive; any other name is a
// file that does not exist, unless bytes for any other name are given.
class MemoryFiles final : public ape::StreamOpener {
public:
    void add(std::u16string name, const std::uint8_t* data, std::size_t size);
    void addForAnyOtherName(const std::uint8_t* data, std::size_t size);
    ape::ByteStream* OpenStream(const char16_t* path) override;

private:
    struct File {
        std::u16string name;
        const std::uint8_t* data;
        std::size_t size;
    };
    std::vector<File> files;
    File others{};
    bool hasOthers = false;
};

// A deterministic stream of numbers from the input's bytes, for choices such as seek targets
// and call sizes: the same input makes the same choices on every run.
class Choices {
public:
    Choices(const std::uint8_t* data, std::size_t size);
    std::uint64_t next();
    // A number in [low, high] (both included; high >= low).
    std::int64_t in(std::int64_t low, std::int64_t high);

private:
    std::uint64_t state;
};

// Most blocks a decoder is asked for in one linear pass; a small file may claim billions of
// blocks of silence, which would only measure how fast silence is written.
constexpr std::int64_t MaxDecodedBlocks = 1 << 16;

// Asks every query of the decoder (and of its tag reader), with parameters on and beyond the
// edges of what the file holds.
void AskEveryQuery(ape::Decoder& decoder, Choices& choices);
// The same for a source on its own.
void AskEverySourceQuery(ape::ApeSource& source, Choices& choices);
// Reads everything a tag reader holds and checks what the fields promise.
void ReadEveryField(ape::TagReader& tags);

// Decodes the decoder's blocks (up to MaxDecodedBlocks) twice, in calls of different sizes,
// and seeks to positions drawn from `choices`. Checks on the way: every call delivers what
// it reports and writes nothing beyond it, the position follows every call and every seek,
// every block up to the end (or the limit) is delivered, the two passes give the same bytes,
// and a seek repeated from elsewhere gives the same blocks again.
void DecodeAndSeek(ape::Decoder& decoder, Choices& choices);

// Reads a whole replay input from a file; empty for a file that cannot be read.
std::vector<std::uint8_t> ReadInput(const std::string& path);

}  // namespace fuzzing
