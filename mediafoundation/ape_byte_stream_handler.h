// The byte stream handler through which the source resolver creates the APE media source:
// it opens the stream's file on a work queue of its own, which the source then works on,
// and hands the source to the resolver's callback,
// or refuses what is not an APE file, so that the resolver moves on. What the source does is
// the source's.
#pragma once

#include "mediafoundation/mf_declarations.h"
#include "mediafoundation/mf_work_queue.h"
#include "platform/com/unknown.h"

namespace apemf {

class ApeByteStreamHandler final : public CUnknown, public IMFByteStreamHandler {
public:
    // The factory template's creation function.
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Media sources only (MF_RESOLUTION_MEDIASOURCE); MF_E_UNSUPPORTED_BYTESTREAM_TYPE for a
    // stream without the APE signature, MF_E_UNSUPPORTED_SCHEME for a link file whose name
    // is not a local path. No cancel cookie: opening cannot be cancelled.
    STDMETHODIMP BeginCreateObject(IMFByteStream* pByteStream, LPCWSTR pwszURL, DWORD dwFlags,
                                   IPropertyStore* pProps, IUnknown** ppIUnknownCancelCookie,
                                   IMFAsyncCallback* pCallback, IUnknown* punkState) override;
    STDMETHODIMP EndCreateObject(IMFAsyncResult* pResult, MF_OBJECT_TYPE* pObjectType,
                                 IUnknown** ppObject) override;
    STDMETHODIMP CancelObjectCreation(IUnknown* pIUnknownCancelCookie) override;
    STDMETHODIMP GetMaxNumberOfBytesRequiredForResolution(QWORD* pqwBytes) override;

private:
    explicit ApeByteStreamHandler(LPUNKNOWN pUnk);
    ~ApeByteStreamHandler() override = default;
};

// Opens the APE file behind `stream` (a link file by `name`, its origin or URL, when that is
// a local path) as a media source that works on `queue`, the queue this runs on.
HRESULT CreateApeMediaSource(IMFByteStream* stream, LPCWSTR name, MfWorkQueue queue,
                             IMFMediaSource** ppSource);

}  // namespace apemf
