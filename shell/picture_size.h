// The pixel size that a cover picture claims in its own header (a JPEG's frame header, a
// PNG's IHDR chunk), read before any image decoder sees the bytes: decoders allocate the
// whole image at the size the header claims, so a huge claim must be refused first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace apeshell {

// The largest picture a thumbnail is made of: a side of 16,384 and 24 million pixels (a
// 6000 x 4000 photograph), some 100 MB while the imaging component decodes it.
constexpr std::uint32_t kMaxPictureSide = 16384;
constexpr std::uint64_t kMaxPicturePixels = 24000000;

// The width and height of the JPEG or PNG picture in `data`; false for any other kind, a
// header cut short, or a size of 0.
bool PictureSize(const unsigned char* data, std::size_t size, std::uint32_t* width,
                 std::uint32_t* height);

// Whether a picture of that size is small enough to decode.
bool PictureSizeAllowed(std::uint32_t width, std::uint32_t height);

}  // namespace apeshell
