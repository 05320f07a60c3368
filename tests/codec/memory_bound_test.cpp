// The memory bound: every input of at most 64 KiB (the fuzz seeds and regressions, the small
// real files, and headers that claim far more than their file holds) opens, answers its
// queries, decodes and seeks, while every allocation of the process is counted. The peak of
// each input stays within a fixed allowance plus a share proportional to the file's size;
// in the plain build the process also runs under an address-space limit.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "codec/decode/decoder.h"
#include "codec/factory/decoder_factory.h"
#include "fuzz/fuzz_support.h"
#include "support/test_files.h"
#include "writer/lib/ape_file_writer.h"
#include "writer/lib/signal_generator.h"
#include "writer/lib/wav_file.h"

// Every allocation of this program passes here: a small header in front of each block keeps
// its size, so that the bytes in use (and their peak) are known at any time.
namespace {

struct Counter {
    std::size_t inUse = 0;
    std::size_t peak = 0;
    std::size_t largestRequest = 0;  // also those that failed, as under the limit
};
Counter g_counter;

constexpr std::size_t kHeader = 64;  // room for the size, keeping any alignment up to 64

void* CountedAlloc(std::size_t size, std::size_t alignment) {
    g_counter.largestRequest = std::max(g_counter.largestRequest, size);
    if (alignment < kHeader)
        alignment = kHeader;
    // The block: [padding][size][alignment offset] | user bytes, the user bytes aligned.
    void* raw = std::malloc(size + alignment + kHeader);
    if (raw == nullptr)
        return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw) + kHeader;
    const std::uintptr_t user =
        (start + alignment - 1) & ~(static_cast<std::uintptr_t>(alignment) - 1);
    auto* meta = reinterpret_cast<std::size_t*>(user) - 2;
    meta[0] = size;
    meta[1] = user - reinterpret_cast<std::uintptr_t>(raw);
    g_counter.inUse += size;
    g_counter.peak = std::max(g_counter.peak, g_counter.inUse);
    return reinterpret_cast<void*>(user);
}

void CountedFree(void* p) {
    if (p == nullptr)
        return;
    auto* meta = static_cast<std::size_t*>(p) - 2;
    g_counter.inUse -= meta[0];
    std::free(static_cast<char*>(p) - meta[1]);
}

void* CountedNew(std::size_t size, std::size_t alignment) {
    void* p = CountedAlloc(size, alignment);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(std::size_t n) {
    return CountedNew(n, 0);
}
void* operator new[](std::size_t n) {
    return CountedNew(n, 0);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return CountedAlloc(n, 0);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return CountedAlloc(n, 0);
}
void* operator new(std::size_t n, std::align_val_t a) {
    return CountedNew(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return CountedNew(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return CountedAlloc(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return CountedAlloc(n, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept {
    CountedFree(p);
}
void operator delete[](void* p) noexcept {
    CountedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    CountedFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    CountedFree(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    CountedFree(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    CountedFree(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    CountedFree(p);
}

namespace {

using testing_support::Bytes;

// The bound: 2 MiB for the decoders' own state (the legacy decoder holds a whole frame of up
// to 73,728 blocks, its channel arrays and a bit window of 512 KiB, 1.4 MiB in all; the
// current decoder its filters and a 16 KiB window; opening a 64 KiB search window) and six
// bytes per byte of the file for what its tables and tags hold (the seek table and the stored
// WAV header once; a tag's items once as read and again as fields, whose names are UTF-16
// and indexed by a folded copy: five bytes per byte of a tag of long names).
constexpr std::size_t kFixedBytes = 2 << 20;
constexpr std::size_t kBytesPerFileByte = 6;
constexpr std::size_t kLargestInput = 64 << 10;

struct Input {
    std::string name;
    Bytes bytes;
};

void AddFolder(const std::string& folder, std::vector<Input>* inputs) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        DIR* sub = opendir(path.c_str());
        if (sub != nullptr) {
            closedir(sub);
            AddFolder(path, inputs);
            continue;
        }
        Bytes bytes = testing_support::ReadFileBytes(path);
        if (bytes.size() <= kLargestInput)
            inputs->push_back(Input{path, std::move(bytes)});
    }
}

void PutU32(Bytes& file, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        file.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
}

void AppendU32(Bytes& file, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Headers that claim tables, frames and tags far beyond what their few hundred bytes hold.
std::vector<Input> Claims() {
    const Bytes pcm = fixture::GeneratePcm(fixture::Signal::Music, 2, 16, 300, 4);
    const fixture::PcmAudio audio = fixture::ParseWav(fixture::BuildWav(2, 16, 44100, pcm));
    fixture::WriterOptions current;
    current.blocksPerFrame = 100;
    const Bytes file = fixture::WriteApe(audio, current);
    fixture::WriterOptions old;
    old.version = 3800;
    const Bytes oldFile = fixture::WriteApe(audio, old);
    std::vector<Input> claims;
    auto claim = [&claims](const char* name, Bytes bytes, std::size_t at, std::uint32_t value) {
        PutU32(bytes, at, value);
        claims.push_back(Input{name, std::move(bytes)});
    };
    // Descriptor: 8 descriptor bytes, 12 header bytes, 16 seek table bytes, 20 WAV header
    // bytes, 32 trailing bytes; header (at 52): 56 blocks per frame, 60 final frame blocks,
    // 64 total frames.
    claim("seek table of 4 GiB", file, 16, 0xFFFFFFFCu);
    claim("stored WAV header of 2 GiB", file, 20, 0x7FFFFFFFu);
    claim("trailing data of 2 GiB", file, 32, 0x7FFFFFFFu);
    claim("descriptor of 2 GiB", file, 8, 0x7FFFFFFFu);
    claim("two billion frames", file, 64, 0x7FFFFFFFu);
    claim("a million frames", file, 64, 1000000u);
    Bytes huge = file;
    PutU32(huge, 56, 0x7FFFFFFFu);
    claim("frames of two billion blocks", huge, 60, 0x7FFFFFFFu);
    PutU32(huge, 60, 0x7FFFFFFFu);
    claim("one frame of two billion blocks", huge, 64, 1u);
    // Old layout (3800, peak level and seek element count behind the 32-byte header).
    claim("old layout: two billion seek elements", oldFile, 36, 0x7FFFFFFFu);
    claim("old layout: two billion frames", oldFile, 24, 0x7FFFFFFFu);
    claim("old layout: 200,000 frames", oldFile, 24, 200000u);
    claim("old layout: stored WAV header of 2 GiB", oldFile, 16, 0x7FFFFFFFu);
    // Tables as large as a 64 KiB file can hold: they cost their size once.
    Bytes padded = file;
    padded.resize(60000, 0x5A);
    claim("a seek table of 56 KiB", padded, 16, 56000u);
    claim("a stored WAV header of 56 KiB", padded, 20, 56000u);
    // An APE tag footer that claims 16 MiB of items and 65,536 of them.
    Bytes tagged = file;
    for (char c : std::string("APETAGEX")) tagged.push_back(static_cast<std::uint8_t>(c));
    for (std::uint32_t word : {2000u, (16u << 20) + 32, 65536u, 0u, 0u, 0u})
        AppendU32(tagged, word);
    claims.push_back(Input{"a tag of 16 MiB", tagged});
    // A tag that fills the file: 250 items of long names, held as read and as fields.
    fixture::WriterOptions withTag = current;
    for (int i = 0; i < 250; ++i)
        withTag.apeTag.emplace_back(std::string(200, 'k') + std::to_string(i),
                                    std::string(30, 'v'));
    claims.push_back(Input{"a tag of 250 long names", fixture::WriteApe(audio, withTag)});
    return claims;
}

// Opens, asks, decodes (up to 262,144 blocks) and seeks; returns the peak bytes in use
// beyond what was in use before (everything the codec allocated for the input), or the
// largest single request if that was more.
std::size_t PeakOf(const Input& input, std::vector<std::uint8_t>& pcm,
                   std::vector<std::uint8_t>& header) {
    fuzzing::MemoryFiles files;
    files.add(u"/memory/input.ape", input.bytes.data(), input.bytes.size());
    constexpr std::int32_t kChunk = 4096;
    const std::size_t base = g_counter.inUse;
    g_counter.peak = base;
    g_counter.largestRequest = 0;
    {
        ape::CodecError code = -7;
        std::unique_ptr<ape::Decoder> decoder(ape::OpenDecoder(u"/memory/input.ape", &code, files));
        if (decoder) {
            for (std::int32_t field = 1000; field <= 2005; ++field) {
                if (field == 1031)
                    field = 2000;
                if (field == ape::WavHeaderData || field == ape::WavTrailingData)
                    decoder->Query(field, reinterpret_cast<ape::QueryValue>(header.data()),
                                   static_cast<ape::QueryValue>(header.size()));
                else if (field != ape::WaveFormat)
                    decoder->Query(field, 1, 0);
            }
            const auto total = static_cast<std::int64_t>(decoder->Query(ape::DecodeTotalBlocks));
            std::int32_t got = 0;
            for (std::int64_t done = 0; done < std::min<std::int64_t>(total, 1 << 18);
                 done += kChunk) {
                decoder->DecodeBlocks(pcm.data(), kChunk, &got);
                if (got == 0)
                    break;
            }
            for (std::int64_t target : {std::int64_t{0}, total / 3, total - 1, total / 2}) {
                decoder->SeekToBlock(static_cast<std::int32_t>(target));
                decoder->DecodeBlocks(pcm.data(), kChunk, &got);
            }
        }
    }
    EXPECT_EQ(g_counter.inUse, base) << input.name << ": memory left behind";
    return std::max(g_counter.peak - base, g_counter.largestRequest);
}

// Room for the process as it stands and the bound of one input, with a wide margin; the
// sanitizers reserve far more address space than they use, so the limit is for plain builds.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::size_t headroom) {
#if defined(__SANITIZE_ADDRESS__)
        (void)headroom;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        (void)headroom;
#else
        apply(headroom);
#endif
#else
        apply(headroom);
#endif
    }
    ~AddressSpaceLimit() {
        if (applied)
            setrlimit(RLIMIT_AS, &previous);
    }
    bool active() const {
        return applied;
    }

private:
    void apply(std::size_t headroom) {
        unsigned long pages = 0;
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) {
            if (statm != nullptr)
                std::fclose(statm);
            return;
        }
        std::fclose(statm);
        if (getrlimit(RLIMIT_AS, &previous) != 0)
            return;
        rlimit limit = previous;
        limit.rlim_cur = static_cast<rlim_t>(pages) * 4096 + headroom;
        if (previous.rlim_max != RLIM_INFINITY && limit.rlim_cur > previous.rlim_max)
            return;
        applied = setrlimit(RLIMIT_AS, &limit) == 0;
    }
    rlimit previous{};
    bool applied = false;
};

TEST(MemoryBound, EverySmallInputStaysWithinItsAllowance) {
    std::vector<Input> inputs;
    AddFolder(APE_FUZZ_INPUTS "/corpus", &inputs);
    AddFolder(APE_FUZZ_INPUTS "/regressions", &inputs);
    AddFolder(testing_support::RealFixturesFolder(), &inputs);
    for (Input& claim : Claims()) inputs.push_back(std::move(claim));
    ASSERT_GT(inputs.size(), 100u);

    std::vector<std::uint8_t> pcm(4096 * 6);
    std::vector<std::uint8_t> header(1 << 16);
    std::size_t worst = 0;
    std::string worstName;
    const AddressSpaceLimit limit(256 << 20);
    for (const Input& input : inputs) {
        const std::size_t peak = PeakOf(input, pcm, header);
        const std::size_t allowance = kFixedBytes + kBytesPerFileByte * input.bytes.size();
        EXPECT_LE(peak, allowance) << input.name << " (" << input.bytes.size() << " bytes)";
        if (peak > worst) {
            worst = peak;
            worstName = input.name;
        }
    }
    std::printf("%zu inputs; largest peak %zu bytes (%s)%s\n", inputs.size(), worst,
                worstName.c_str(), limit.active() ? ", under an address-space limit" : "");
}

}  // namespace
