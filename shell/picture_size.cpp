// PictureSize: walks a JPEG's marker segments to its frame header (any of the SOF markers)
// and reads a PNG's first chunk, which must be IHDR. Nothing past the header is looked at.
#include "shell/picture_size.h"

#include <cstring>

namespace apeshell {

namespace {

std::uint32_t Big16(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 8 | p[1];
}

std::uint32_t Big32(const unsigned char* p) {
    return Big16(p) << 16 | Big16(p + 2);
}

// A JPEG is a series of segments, each a marker 0xFF nn and (most of them) a 16-bit length
// that counts itself; the frame header SOFn holds precision, height and width. Markers
// 0xC4 (Huffman tables), 0xC8 (reserved) and 0xCC (arithmetic coding) share the range but
// are no frame headers. The scan's start (0xDA) or the image's end before a frame header
// means there is none.
bool JpegSize(const unsigned char* data, std::size_t size, std::uint32_t* width,
              std::uint32_t* height) {
    std::size_t pos = 2;
    while (pos + 2 <= size) {
        if (data[pos] != 0xFF)
            return false;
        const unsigned char marker = data[pos + 1];
        if (marker == 0xFF) {  // fill byte before a marker
            ++pos;
            continue;
        }
        pos += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue;  // markers without a length
        if (marker == 0xD9 || marker == 0xDA || pos + 2 > size)
            return false;
        const std::uint32_t length = Big16(data + pos);
        if (length < 2)
            return false;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            if (length < 7 || pos + 7 > size)
                return false;
            *height = Big16(data + pos + 3);
            *width = Big16(data + pos + 5);
            return *width > 0 && *height > 0;
        }
        pos += length;
    }
    return false;
}

// A PNG starts with its 8-byte signature and then the IHDR chunk: length 13, the type, the
// width and the height as 32-bit big-endian numbers.
bool PngSize(const unsigned char* data, std::size_t size, std::uint32_t* width,
             std::uint32_t* height) {
    if (size < 24 || Big32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return false;
    *width = Big32(data + 16);
    *height = Big32(data + 20);
    return *width > 0 && *height > 0;
}

}  // namespace

bool PictureSize(const unsigned char* data, std::size_t size, std::uint32_t* width,
                 std::uint32_t* height) {
    static const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    *width = 0;
    *height = 0;
    if (data == nullptr || size < 8)
        return false;
    if (data[0] == 0xFF && data[1] == 0xD8)
        return JpegSize(data, size, width, height);
    if (std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0)
        return PngSize(data, size, width, height);
    return false;
}

bool PictureSizeAllowed(std::uint32_t width, std::uint32_t height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           static_cast<std::uint64_t>(width) * height <= kMaxPicturePixels;
}

}  // namespace apeshell
