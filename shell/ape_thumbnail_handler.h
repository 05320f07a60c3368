// ApeThumbnailHandler: the shell's thumbnail handler for .ape and .mac files. Explorer hands
// it the file as a stream (IInitializeWithStream); it keeps the tag's cover picture (the
// front cover, else the other one) and lets the file go, and IThumbnailProvider makes the
// bitmap from it. A file without a picture has no thumbnail, and Explorer shows the type's
// icon instead.
#pragma once

#include <vector>

#include "shell/ape_stream_handler.h"
#include "shell/shell_sdk.h"

namespace apeshell {

class ApeThumbnailHandler : public ApeStreamHandler, public IThumbnailProvider {
public:
    // The factory template's creation function.
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IThumbnailProvider: the cover in at most cx x cx pixels, WTSAT_ARGB;
    // WTS_E_FAILEDEXTRACTION for a file without a picture, the imaging component's code for a
    // picture it cannot decode, E_UNEXPECTED before Initialize.
    STDMETHODIMP GetThumbnail(UINT cx, HBITMAP* phbmp, WTS_ALPHATYPE* pdwAlpha) override;

private:
    explicit ApeThumbnailHandler(LPUNKNOWN pUnk);
    ~ApeThumbnailHandler() override = default;
    HRESULT TakeFrom(qape_decoder* decoder) override;

    std::vector<unsigned char> imageBytes;  // the image file's bytes; guarded by stateLock
};

}  // namespace apeshell
