// Shared helpers of the legacy decoder tests: a built file on disk, opened through the legacy
// decoder itself, and decoding in pieces with the code of every call kept.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "codec/container/ape_source.h"
#include "codec/legacy/legacy_decoder.h"
#include "legacy_file_builder.h"
#include "support/test_files.h"

namespace legacy_test {

// A file in a temporary folder, opened by a LegacyDecoder with a block range.
class OpenedFile {
public:
    explicit OpenedFile(const Bytes& file, std::int32_t start = -1, std::int32_t finish = -1) {
        const std::string path = dir.file("legacy.ape");
        testing_support::WriteFileBytes(path, file);
        ape::CodecError code = 0;
        std::unique_ptr<ape::ApeSource> source(
            new ape::ApeSource(&code, testing_support::U16(path).c_str(), nullptr));
        sourceCode = code;
        if (code != 0)
            return;
        ape::DecoderOrError<ape::LegacyDecoder> made =
            ape::LegacyDecoder::Make(std::move(source), start, finish);
        makerCode = made.error;
        decoder = std::move(made.decoder);
    }
    ape::LegacyDecoder* operator->() { return decoder.get(); }
    explicit operator bool() const { return decoder != nullptr; }

    testing_support::TempDir dir;
    std::unique_ptr<ape::LegacyDecoder> decoder;
    ape::CodecError sourceCode = -7;
    ape::CodecError makerCode = -7;
};

struct Decoded {
    Bytes pcm;
    std::vector<ape::CodecError> codes;  // one per call
};

// Decodes up to `blocks` blocks in calls of `perCall`; stops at a call that delivers none.
inline Decoded DecodeBlocks(ape::Decoder& decoder, std::int64_t blocks, std::int32_t perCall,
                            std::int32_t blockAlign) {
    Decoded out;
    Bytes buffer(static_cast<std::size_t>(perCall) * static_cast<std::size_t>(blockAlign));
    while (blocks > 0) {
        const auto want = static_cast<std::int32_t>(std::min<std::int64_t>(blocks, perCall));
        std::int32_t got = -7;
        out.codes.push_back(decoder.DecodeBlocks(buffer.data(), want, &got));
        if (got <= 0)
            break;
        out.pcm.insert(out.pcm.end(), buffer.begin(), buffer.begin() + got * blockAlign);
        blocks -= got;
    }
    return out;
}

// `count` blocks of `pcm` from block `first` on.
inline Bytes Slice(const Bytes& pcm, std::int64_t first, std::int64_t count,
                   std::int32_t blockAlign) {
    const auto from = static_cast<std::size_t>(first * blockAlign);
    const auto to = std::min(pcm.size(), static_cast<std::size_t>((first + count) * blockAlign));
    return from >= to ? Bytes{}
                      : Bytes(pcm.begin() + static_cast<std::ptrdiff_t>(from),
                              pcm.begin() + static_cast<std::ptrdiff_t>(to));
}

}  // namespace legacy_test
