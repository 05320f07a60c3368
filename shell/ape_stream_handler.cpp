// ApeStreamHandler: the interface it answers and opening the stream once. The file is read
// here and closed before Initialize returns: no handler keeps a stream.
#include "shell/ape_stream_handler.h"

#include "shell/ape_stream_file.h"

namespace apeshell {

STDMETHODIMP ApeStreamHandler::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IInitializeWithStream))
        return GetInterface(static_cast<IInitializeWithStream*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP ApeStreamHandler::Initialize(IStream* pStream, DWORD grfMode) {
    CheckPointer(pStream, E_POINTER);
    // The handlers only read: a mode that asks for writing is refused, and Explorer then shows
    // the values as read-only instead of offering them for editing.
    if ((grfMode & (STGM_WRITE | STGM_READWRITE)) != 0)
        return STG_E_ACCESSDENIED;
    CAutoLock lock(&stateLock);
    if (initialized)
        return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
    ApeStreamFile file;
    HRESULT hr = file.Open(pStream);
    if (SUCCEEDED(hr))
        hr = TakeFrom(file.Decoder());
    if (FAILED(hr))
        return hr;
    initialized = true;
    return S_OK;
}

}  // namespace apeshell
