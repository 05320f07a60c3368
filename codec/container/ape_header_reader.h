// Finds the signature of an APE file behind any ID3v2 tag or junk and reads the header of
// either layout, with its tables, into an ApeFileInfo record. ApeSource owns the record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "codec/codec_types.h"
#include "codec/container/ape_file_info.h"
#include "codec/open_report.h"

namespace ape {

class ByteStream;

// Bytes after the search start in which the signature may begin (both ends included).
constexpr std::int32_t kSignatureSearchWindow = 0x100000;

class ApeHeaderReader {
public:
    // Failures are also noted, in words, in *report when one is given.
    explicit ApeHeaderReader(ByteStream* source, OpenReport* failures = nullptr)
        : stream(source), report(failures) {}

    // File offset of the signature, or −1. With `seekToIt` set and the signature found, the
    // stream is left at the signature; otherwise its position is restored.
    std::int32_t LocateSignature(std::int32_t seekToIt);
    // 0 on success; 87 without a stream or a record; −1 for every other failure (no signature,
    // an old header with no frames, a table the file cannot hold).
    CodecError ParseHeaders(ApeFileInfo* info);
    // The layout readers: the stream stands anywhere, info->signatureOffset is set.
    CodecError ReadCurrentHeader(ApeFileInfo* info);
    CodecError ReadOldHeader(ApeFileInfo* info);

private:
    bool skipZeroBytes(std::int32_t* start);
    std::int32_t searchFrom(std::int32_t start);
    std::int64_t bytesLeft();
    bool readByteTable(std::unique_ptr<std::uint8_t[]>& slot, std::int64_t count, const char* what);
    CodecError readSeekTable(ApeFileInfo* info, std::int64_t elements);
    CodecError refuse(OpenProblem problem, std::string which);
    // A file whose fields could all be real, so that a table the file cannot hold means the
    // file was cut rather than its header damaged.
    static bool plausible(const ApeFileInfo& info);
    // Refuses a file that ends inside its headers or tables: `missing` bytes (at least, when
    // not `exact`) and every frame.
    CodecError refuseCut(const ApeFileInfo& info, std::int64_t missing, bool exact);
    // Notes, for a file whose tables are whole, how early it ends and which frames are cut:
    // the data ends at `dataEnd` by the headers (exact), or unknown (-1: the old layout).
    void noteCut(const ApeFileInfo& info, std::int64_t dataEnd, std::int64_t trailing);

    ByteStream* stream;
    OpenReport* report;
};

// The derived fields (bytesPerSample, blockAlign, totals, length, bitrates) from the raw ones.
void ComputeDerivedFields(ApeFileInfo* info, std::int64_t fileSize);

}  // namespace ape
