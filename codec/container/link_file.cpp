// Reading an image link file: four keys in its first 1,023 bytes (the marker, the image
// file's name and the two block numbers), the name resolved against the link file's folder.
// The block numbers are not judged here; the decoder clamps them into the image file.
#include "codec/container/link_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "codec/io/byte_stream.h"
#include "codec/io/text_convert.h"

namespace ape {

namespace {

// Only this much of a link file is ever looked at.
constexpr std::int32_t kLinkTextBytes = 1023;

// The marker that makes a text file a link file, as the bytes it is stored as.
constexpr unsigned char LinkMarker[] = {
    0x5B, 0x4D, 0x6F, 0x6E, 0x6B, 0x65, 0x79, 0x27, 0x73, 0x20, 0x41, 0x75, 0x64, 0x69, 0x6F, 0x20,
    0x49, 0x6D, 0x61, 0x67, 0x65, 0x20, 0x4C, 0x69, 0x6E, 0x6B, 0x20, 0x46, 0x69, 0x6C, 0x65, 0x5D};

constexpr char ImageFileKey[] = "Image File=";
constexpr char StartBlockKey[] = "Start Block=";
constexpr char FinishBlockKey[] = "Finish Block=";

// Where `key` (of `keySize` bytes) first occurs in the text, or null.
const unsigned char* Find(const unsigned char* text, std::size_t size, const void* key,
                          std::size_t keySize) {
    const auto* k = static_cast<const unsigned char*>(key);
    const unsigned char* end = text + size;
    const unsigned char* at = std::search(text, end, k, k + keySize);
    return at == end ? nullptr : at;
}

bool IsSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A decimal number as atoi reads one: leading white space, an optional sign, digits up to
// the first other byte; no digits give 0. The text is zero-terminated. Values beyond 32 bits
// are held at the nearest end instead of overflowing.
std::int32_t ParseNumber(const unsigned char* p) {
    while (IsSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    std::int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min<std::int64_t>(value * 10 + (*p - '0'), INT64_C(1) << 32);
    if (negative)
        value = -value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// The separators that end a link file's folder. Windows names use only the backslash; on
// other systems a name may use either.
bool IsFolderSeparator(char16_t c) {
#ifdef _WIN32
    return c == u'\\';
#else
    return c == u'\\' || c == u'/';
#endif
}

// An image name that stands on its own, without the link file's folder in front.
bool IsCompleteName(const std::u16string& name) {
    if (name.find(u'\\') != std::u16string::npos)
        return true;
#ifndef _WIN32
    if (!name.empty() && name[0] == u'/')
        return true;
#endif
    return false;
}

}  // namespace

LinkFile::LinkFile(const char16_t* path, StreamOpener& opener) {
    try {
        if (path == nullptr)
            return;
        const std::unique_ptr<ByteStream> file(opener.OpenStream(path));
        if (!file)
            return;
        unsigned char text[kLinkTextBytes + 1] = {};
        std::uint32_t got = 0;
        file->Read(text, kLinkTextBytes, &got);
        const std::size_t size = std::min<std::size_t>(got, kLinkTextBytes);
        text[size] = 0;
        parse(text, size, path);
    } catch (...) {
        // Out of memory while resolving the name: the link file is simply not valid.
        valid = false;
        startBlock = 0;
        finishBlock = 0;
        imagePath[0] = 0;
    }
}

void LinkFile::parse(const unsigned char* text, std::size_t size, const char16_t* linkPath) {
    valid = false;
    startBlock = 0;
    finishBlock = 0;
    imagePath[0] = 0;

    const unsigned char* marker = Find(text, size, LinkMarker, sizeof LinkMarker);
    const unsigned char* image = Find(text, size, ImageFileKey, sizeof ImageFileKey - 1);
    const unsigned char* start = Find(text, size, StartBlockKey, sizeof StartBlockKey - 1);
    const unsigned char* finish = Find(text, size, FinishBlockKey, sizeof FinishBlockKey - 1);
    if (marker == nullptr || image == nullptr || start == nullptr || finish == nullptr)
        return;

    const std::int32_t first = ParseNumber(start + sizeof StartBlockKey - 1);
    const std::int32_t last = ParseNumber(finish + sizeof FinishBlockKey - 1);

    // The name runs to the end of its line, spaces included.
    const unsigned char* nameBegin = image + sizeof ImageFileKey - 1;
    const unsigned char* nameEnd = nameBegin;
    while (*nameEnd != 0 && *nameEnd != '\r' && *nameEnd != '\n') ++nameEnd;
    const std::u16string name = DecodeUtf8(reinterpret_cast<const char*>(nameBegin),
                                           static_cast<std::size_t>(nameEnd - nameBegin));

    std::u16string resolved;
    if (!IsCompleteName(name)) {
        const std::u16string link(linkPath);
        std::size_t folderEnd = link.size();
        while (folderEnd > 0 && !IsFolderSeparator(link[folderEnd - 1])) --folderEnd;
        resolved = link.substr(0, folderEnd);
    }
    resolved += name;
    // A name that does not fit the image path makes the link unusable, not a truncated name.
    if (resolved.size() >= kImagePathCapacity)
        return;

    std::copy(resolved.begin(), resolved.end(), imagePath);
    imagePath[resolved.size()] = 0;
    startBlock = first;
    finishBlock = last;
    valid = true;
}

}  // namespace ape
