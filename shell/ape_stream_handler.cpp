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

STDMETHODIMP ApeStreamHandler::Initialize(IStream* pStream, DWORD /*grfMode*/) {
    CheckPointer(pStream, E_POINTER);
    CAutoLock lock(&m_Lock);
    if (m_bInitialized)
        return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
    ApeStreamFile file;
    HRESULT hr = file.Open(pStream);
    if (SUCCEEDED(hr))
        hr = TakeFrom(file.Decoder());
    if (FAILED(hr))
        return hr;
    m_bInitialized = true;
    return S_OK;
}

}  // namespace apeshell
