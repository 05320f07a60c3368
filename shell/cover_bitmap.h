// A cover picture (JPEG or PNG bytes) made into the bitmap a thumbnail handler returns:
// decoded by the Windows Imaging Component, scaled to fit a square of the size asked for
// with its aspect kept (never enlarged), 32 bits per pixel with alpha, top-down.
#pragma once

#include <cstddef>

#include "shell/shell_sdk.h"

namespace apeshell {

// S_OK and a new bitmap in *bitmap that the caller deletes; else a failure (a picture that
// is neither JPEG nor PNG, or whose header is cut short: WINCODEC_ERR_UNKNOWNIMAGEFORMAT;
// one larger than PictureSizeAllowed permits: WINCODEC_ERR_IMAGESIZEOUTOFRANGE; a damaged
// one: what the imaging component says) and null.
HRESULT MakeCoverBitmap(const void* data, std::size_t size, UINT side, HBITMAP* bitmap);

}  // namespace apeshell
