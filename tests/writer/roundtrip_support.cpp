// Shared pieces of the writer's round-trip tests (see the header).
#include "roundtrip_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "codec/factory/decoder_factory.h"
#include "support/test_files.h"
#include "writer/lib/link_file_writer.h"

namespace roundtrip {

// Makes fixture audio in memory, puts bytes on disk and reads them back through the codec, so that
// a test can compare PCM byte for byte. A test usually builds audio, writes and opens the coded
// file, then drains the decoder; the link-range check runs the last two steps itself and needs the
// image already written beside the link. Nothing is kept here between calls: the read position
// lives in the decoder passed in.
fixture::PcmAudio MakeAudio(fixture::Signal signal, int channels, int bits, std::int64_t blocks,
                            std::uint32_t seed, std::int32_t sampleRate) {
    const Bytes pcm = fixture::GeneratePcm(signal, channels, bits, blocks, seed, sampleRate);
    return fixture::ParseWav(fixture::BuildWav(channels, bits, sampleRate, pcm));
}

// The raw pointer goes straight into a unique_ptr, so the caller owns the decoder and should test
// it before use.
std::unique_ptr<ape::Decoder> Open(const std::string& path, ape::CodecError* error) {
    const std::u16string name = testing_support::U16(path);
    return std::unique_ptr<ape::Decoder>(ape::OpenDecoder(name.c_str(), error));
}

std::unique_ptr<ape::Decoder> WriteAndOpen(const std::string& path, const Bytes& bytes,
                                           ape::CodecError* error) {
    WriteFile(path, bytes);
    return Open(path, error);
}

// Reading starts at the decoder's current position. The buffer is sized for all blocks up front,
// so after an early stop its tail stays zero and only `retrieved` tells how much is real. With
// 2500 blocks and chunk 1531, filled calls ask for 1531, then 969, then probe the end.
Bytes DecodeAll(ape::Decoder& decoder, std::int64_t blocks, std::int32_t blockAlign,
                std::int32_t chunk, std::vector<ape::CodecError>* results,
                std::int64_t* retrieved) {
    Bytes out(static_cast<std::size_t>(blocks * blockAlign));
    std::int64_t done = 0;
    // One call more than needed: at the end of the range it must deliver nothing.
    while (true) {
        std::int32_t got = -1;
        const std::int64_t room = blocks - done;
        const std::int32_t ask = room > chunk ? chunk : static_cast<std::int32_t>(room);
        if (ask == 0) {
            // The probe asks for a whole chunk into its own buffer, because `out` has no room left
            // for surplus blocks.
            Bytes spare(static_cast<std::size_t>(chunk) * static_cast<std::size_t>(blockAlign));
            const ape::CodecError end = decoder.DecodeBlocks(spare.data(), chunk, &got);
            // A proper end is not recorded, so `results` holds one code per data call; surplus
            // blocks push the total past `blocks`, which fails the caller's count check.
            if (end != 0 || got != 0) {
                if (results)
                    results->push_back(end);
                done += got > 0 ? got : 0;
            }
            break;
        }
        const ape::CodecError r = decoder.DecodeBlocks(out.data() + done * blockAlign, ask, &got);
        if (results)
            results->push_back(r);
        // Without this stop, a call delivering nothing would repeat forever; its code is already
        // recorded.
        if (got <= 0)
            break;
        done += got;
    }
    if (retrieved)
        *retrieved = done;
    return out;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    testing_support::WriteFileBytes(path, bytes);
}

void ExpectLinkRangeDecodes(const std::string& link, std::int64_t start, std::int64_t finish,
                            const fixture::PcmAudio& audio) {
    WriteFile(link, fixture::BuildLinkFile("image.ape", start, finish));
    ape::CodecError error = ape::ErrorSuccess;
    auto ranged = Open(link, &error);
    // A failed ASSERT leaves only this function, and the calling test goes on.
    ASSERT_EQ(error, ape::ErrorSuccess) << "link file";
    ASSERT_TRUE(ranged);
    EXPECT_EQ(ranged->Query(ape::DecodeTotalBlocks), finish - start);
    const std::int32_t align = audio.blockAlign();
    std::vector<ape::CodecError> results;
    std::int64_t retrieved = 0;
    const Bytes part = DecodeAll(*ranged, finish - start, align, 997, &results, &retrieved);
    EXPECT_EQ(retrieved, finish - start);
    EXPECT_TRUE(std::all_of(results.begin(), results.end(),
                            [](ape::CodecError e) { return e == ape::ErrorSuccess; }));
    // The range's block 0 is block `start` of the image, hence the byte offset of start * align.
    EXPECT_TRUE(std::equal(part.begin(), part.end(), audio.data.begin() + start * align))
        << "range " << start << " to " << finish;
}

}  // namespace roundtrip
