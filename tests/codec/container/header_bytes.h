// A test-only builder of APE header bytes: the current layout (descriptor and header), the
// old layout, ID3v2 headers and APE tag footers, all little-endian, with any field settable.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace header_bytes {

using testing_support::Bytes;

// Marks a length that is written as what is really written.
constexpr std::int64_t kActual = INT64_MIN;

inline void PutU16(Bytes* out, std::uint32_t v) {
    out->push_back(static_cast<std::uint8_t>(v));
    out->push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void PutI32(Bytes* out, std::int64_t v) {
    const auto u = static_cast<std::uint32_t>(static_cast<std::uint64_t>(v));
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}
// Both append byte by byte: a range insert into a fresh vector draws false overflow and
// bounds warnings (stringop-overflow, array-bounds) from GCC 12 at -O3.
inline void Append(Bytes* out, const Bytes& more) {
    for (std::uint8_t b : more) out->push_back(b);
}
inline void AppendText(Bytes* out, const std::string& text) {
    for (char c : text) out->push_back(static_cast<std::uint8_t>(c));
}

// A file of the current layout (version 3980 and later): descriptor, header, seek table, stored
// WAV header. The lengths written default to what is really written.
struct Current {
    std::uint32_t version = 3990;
    std::int64_t descriptorBytes = kActual;  // 52 plus the extra bytes
    std::int64_t headerBytes = kActual;      // 24 plus the extra bytes
    std::int64_t seekTableBytes = kActual;   // 4 per seek entry
    std::int64_t wavHeaderBytes = kActual;   // the stored header's size
    std::int32_t wavTrailingBytes = 0;
    std::uint32_t compressionLevel = 2000;
    std::uint32_t formatFlags = 0x20;
    std::int32_t blocksPerFrame = 73728;
    std::int32_t finalFrameBlocks = 1000;
    std::int32_t totalFrames = 1;
    std::uint32_t bitsPerSample = 16;
    std::uint32_t channels = 2;
    std::int32_t sampleRate = 44100;
    std::uint32_t descriptorExtra = 0;  // bytes after the 52 that the descriptor claims
    std::uint32_t headerExtra = 0;      // bytes after the 24 that the header claims
    std::vector<std::uint32_t> seekTable = {0};
    Bytes storedWavHeader;  // written only without flag 0x20

    Bytes bytes() const {
        Bytes out;
        AppendText(&out, "MAC ");
        PutU16(&out, version);
        PutU16(&out, 0);
        PutI32(&out, descriptorBytes != kActual ? descriptorBytes : 52 + descriptorExtra);
        PutI32(&out, headerBytes != kActual ? headerBytes : 24 + headerExtra);
        PutI32(&out, seekTableBytes != kActual ? seekTableBytes
                                               : 4 * static_cast<std::int64_t>(seekTable.size()));
        PutI32(&out, wavHeaderBytes != kActual ? wavHeaderBytes
                                               : static_cast<std::int64_t>(storedWavHeader.size()));
        PutI32(&out, 0);
        PutI32(&out, 0);
        PutI32(&out, wavTrailingBytes);
        out.resize(52 + descriptorExtra, 0);
        PutU16(&out, compressionLevel);
        PutU16(&out, formatFlags);
        PutI32(&out, blocksPerFrame);
        PutI32(&out, finalFrameBlocks);
        PutI32(&out, totalFrames);
        PutU16(&out, bitsPerSample);
        PutU16(&out, channels);
        PutI32(&out, sampleRate);
        out.resize(out.size() + headerExtra, 0);
        for (std::uint32_t entry : seekTable) PutI32(&out, entry);
        if ((formatFlags & 0x20) == 0)
            Append(&out, storedWavHeader);
        return out;
    }
};

// A file of the old layout (below 3980): header, optional peak level and seek count, stored
// WAV header, seek table and (3800 and below) the seek bit table.
struct Old {
    std::uint32_t version = 3900;
    std::uint32_t compressionLevel = 2000;
    std::uint32_t formatFlags = 0x20;
    std::uint32_t channels = 2;
    std::int32_t sampleRate = 44100;
    std::int64_t wavHeaderBytes = kActual;  // the stored header's size
    std::int32_t wavTrailingBytes = 0;
    std::int32_t totalFrames = 1;
    std::int32_t finalFrameBlocks = 1000;
    std::int64_t seekElements = kActual;  // written with flag 0x10; default: the seek table's size
    std::vector<std::uint32_t> seekTable = {0};
    Bytes seekBits;  // written for versions 3800 and below
    Bytes storedWavHeader;

    Bytes bytes() const {
        Bytes out;
        AppendText(&out, "MAC ");
        PutU16(&out, version);
        PutU16(&out, compressionLevel);
        PutU16(&out, formatFlags);
        PutU16(&out, channels);
        PutI32(&out, sampleRate);
        PutI32(&out, wavHeaderBytes != kActual ? wavHeaderBytes
                                               : static_cast<std::int64_t>(storedWavHeader.size()));
        PutI32(&out, wavTrailingBytes);
        PutI32(&out, totalFrames);
        PutI32(&out, finalFrameBlocks);
        if (formatFlags & 0x04)
            PutI32(&out, 0x12345678);
        if (formatFlags & 0x10)
            PutI32(&out, seekElements != kActual ? seekElements
                                                 : static_cast<std::int64_t>(seekTable.size()));
        if ((formatFlags & 0x20) == 0)
            Append(&out, storedWavHeader);
        for (std::uint32_t entry : seekTable) PutI32(&out, entry);
        if (version <= 3800)
            Append(&out, seekBits);
        return out;
    }
};

// An ID3v2 header of `size` body bytes (in four 7-bit groups); `footer` sets flag 0x10.
inline Bytes Id3v2Header(std::uint32_t size, bool footer) {
    Bytes out = {'I', 'D', '3', 4, 0, static_cast<std::uint8_t>(footer ? 0x10 : 0)};
    out.push_back(static_cast<std::uint8_t>((size >> 21) & 0x7F));
    out.push_back(static_cast<std::uint8_t>((size >> 14) & 0x7F));
    out.push_back(static_cast<std::uint8_t>((size >> 7) & 0x7F));
    out.push_back(static_cast<std::uint8_t>(size & 0x7F));
    return out;
}

// An APE tag footer (or header, with bit 29 in `flags`).
inline Bytes ApeFooter(std::int64_t version, std::int64_t size, std::int64_t items,
                       std::uint32_t flags) {
    Bytes out;
    AppendText(&out, "APETAGEX");
    PutI32(&out, version);
    PutI32(&out, size);
    PutI32(&out, items);
    PutI32(&out, flags);
    out.resize(32, 0);
    return out;
}

// One APE tag item.
inline Bytes ApeItem(const std::string& name, const Bytes& value, std::uint32_t flags = 0) {
    Bytes out;
    PutI32(&out, static_cast<std::int64_t>(value.size()));
    PutI32(&out, flags);
    AppendText(&out, name);
    out.push_back(0);
    Append(&out, value);
    return out;
}

inline Bytes TextBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A whole APE tag (footer only, or header too) with the given items.
inline Bytes ApeTag(const std::vector<Bytes>& items, bool withHeader = false,
                    std::int64_t version = 2000) {
    Bytes body;
    for (const Bytes& item : items) Append(&body, item);
    const std::int64_t size = static_cast<std::int64_t>(body.size()) + 32;
    const std::int64_t count = static_cast<std::int64_t>(items.size());
    Bytes out;
    if (withHeader)
        Append(&out, ApeFooter(version, size, count, 0x80000000u | 0x20000000u));
    Append(&out, body);
    Append(&out, ApeFooter(version, size, count, withHeader ? 0x80000000u : 0));
    return out;
}

}  // namespace header_bytes
