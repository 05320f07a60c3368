// ApeThumbnailHandler: creation, the interfaces it answers, taking the picture out of the
// tag once, and the thumbnail. Decoding and scaling the picture is MakeCoverBitmap's.
#include "shell/ape_thumbnail_handler.h"

#include <new>

#include "shell/cover_bitmap.h"

namespace apeshell {

CUnknown* WINAPI ApeThumbnailHandler::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    return CreatedObject(new (std::nothrow) ApeThumbnailHandler(pUnk), phr);
}

ApeThumbnailHandler::ApeThumbnailHandler(LPUNKNOWN pUnk)
    : ApeStreamHandler(TEXT("APE thumbnail handler"), pUnk) {}

// --- IUnknown ---

STDMETHODIMP ApeThumbnailHandler::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, __uuidof(IThumbnailProvider)))
        return GetInterface(static_cast<IThumbnailProvider*>(this), ppv);
    return ApeStreamHandler::NonDelegatingQueryInterface(riid, ppv);
}

// --- what the handler keeps ---

HRESULT ApeThumbnailHandler::TakeFrom(qape_decoder* decoder) {
    // A picture item that is broken (no image after its name) is as good as none.
    qape_picture picture = {};
    if (qape_tag_picture(decoder, QAPE_COVER_FRONT, &picture) != QAPE_OK &&
        qape_tag_picture(decoder, QAPE_COVER_OTHER, &picture) != QAPE_OK)
        picture = qape_picture{};
    const auto* bytes = static_cast<const unsigned char*>(picture.data);
    try {
        imageBytes.assign(bytes, bytes + picture.size);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// --- IThumbnailProvider ---

STDMETHODIMP ApeThumbnailHandler::GetThumbnail(UINT cx, HBITMAP* phbmp, WTS_ALPHATYPE* pdwAlpha) {
    CheckPointer(phbmp, E_POINTER);
    CheckPointer(pdwAlpha, E_POINTER);
    *phbmp = nullptr;
    *pdwAlpha = WTSAT_UNKNOWN;
    if (cx == 0)
        return E_INVALIDARG;
    CAutoLock lock(&stateLock);
    if (!initialized)
        return E_UNEXPECTED;
    if (imageBytes.empty())
        return WTS_E_FAILEDEXTRACTION;
    const HRESULT hr = MakeCoverBitmap(imageBytes.data(), imageBytes.size(), cx, phbmp);
    if (SUCCEEDED(hr))
        *pdwAlpha = WTSAT_ARGB;
    return hr;
}

}  // namespace apeshell
