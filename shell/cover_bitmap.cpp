// MakeCoverBitmap: the picture's size checked from its own header first (the imaging
// component allocates what a header claims), then decoder, scaler and format converter of
// the imaging component over the bytes in memory, and the pixels copied into a DIB section.
#include "shell/cover_bitmap.h"

#include <algorithm>
#include <cstdint>

#include "shell/picture_size.h"

namespace apeshell {

namespace {

// Releases the interface it holds at the end of the scope.
template <typename T>
class Held {
public:
    Held() = default;
    ~Held() {
        if (object != nullptr)
            object->Release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T** Out() { return &object; }
    T* operator->() const { return object; }
    T* Get() const { return object; }

private:
    T* object = nullptr;
};

// The size that fits a square of `side` with the aspect of `width` x `height`: the longer
// side becomes `side` when it is longer, the other in proportion, at least 1.
void FitSize(UINT width, UINT height, UINT side, UINT* fitWidth, UINT* fitHeight) {
    const UINT longer = std::max(width, height);
    if (longer <= side) {
        *fitWidth = width;
        *fitHeight = height;
        return;
    }
    auto scaled = [&](UINT length) {
        const std::uint64_t value = static_cast<std::uint64_t>(length) * side / longer;
        return static_cast<UINT>(std::max<std::uint64_t>(value, 1));
    };
    *fitWidth = width == longer ? side : scaled(width);
    *fitHeight = height == longer ? side : scaled(height);
}

// The frame scaled to `width` x `height` in 32-bit BGRA with alpha, into a new DIB section.
HRESULT CopyToBitmap(IWICImagingFactory* factory, IWICBitmapSource* frame, UINT width, UINT height,
                     HBITMAP* bitmap) {
    Held<IWICBitmapScaler> scaler;
    HRESULT hr = factory->CreateBitmapScaler(scaler.Out());
    if (SUCCEEDED(hr))
        hr = scaler->Initialize(frame, width, height, WICBitmapInterpolationModeFant);
    Held<IWICFormatConverter> converter;
    if (SUCCEEDED(hr))
        hr = factory->CreateFormatConverter(converter.Out());
    if (SUCCEEDED(hr))
        hr = converter->Initialize(scaler.Get(), GUID_WICPixelFormat32bppBGRA,
                                   WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom);
    if (FAILED(hr))
        return hr;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP made = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (made == nullptr || bits == nullptr)
        return E_OUTOFMEMORY;
    const UINT stride = width * 4;
    hr = converter->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits));
    if (FAILED(hr)) {
        DeleteObject(made);
        return hr;
    }
    *bitmap = made;
    return S_OK;
}

}  // namespace

HRESULT MakeCoverBitmap(const void* data, std::size_t size, UINT side, HBITMAP* bitmap) {
    *bitmap = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (side == 0 || size > MAXDWORD ||
        !PictureSize(static_cast<const unsigned char*>(data), size, &width, &height))
        return WINCODEC_ERR_UNKNOWNIMAGEFORMAT;
    if (!PictureSizeAllowed(width, height))
        return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;

    Held<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, reinterpret_cast<void**>(factory.Out()));
    Held<IWICStream> stream;
    if (SUCCEEDED(hr))
        hr = factory->CreateStream(stream.Out());
    if (SUCCEEDED(hr))
        hr = stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)),
                                          static_cast<DWORD>(size));
    Held<IWICBitmapDecoder> decoder;
    if (SUCCEEDED(hr))
        hr = factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                              decoder.Out());
    Held<IWICBitmapFrameDecode> frame;
    if (SUCCEEDED(hr))
        hr = decoder->GetFrame(0, frame.Out());
    UINT frameWidth = 0;
    UINT frameHeight = 0;
    if (SUCCEEDED(hr))
        hr = frame->GetSize(&frameWidth, &frameHeight);
    if (FAILED(hr))
        return hr;
    // The decoder's own idea of the size must be as small as the header's.
    if (!PictureSizeAllowed(frameWidth, frameHeight))
        return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
    UINT fitWidth = 0;
    UINT fitHeight = 0;
    FitSize(frameWidth, frameHeight, side, &fitWidth, &fitHeight);
    return CopyToBitmap(factory.Get(), frame.Get(), fitWidth, fitHeight, bitmap);
}

}  // namespace apeshell
