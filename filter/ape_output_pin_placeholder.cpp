// Temporary stand-ins for the pin's streaming and seeking overrides, so that the module
// links until their real implementations arrive; they offer the type and refuse to stream.
#include "filter/ape_output_pin.h"

HRESULT ApeOutputPin::GetMediaType(CMediaType* pMediaType) {
    CheckPointer(pMediaType, E_POINTER);
    return pMediaType->Set(m_mediaType);
}

HRESULT ApeOutputPin::CheckMediaType(const CMediaType* pMediaType) {
    CheckPointer(pMediaType, E_POINTER);
    if (m_pDecoder == nullptr)
        return E_FAIL;
    return *pMediaType == m_mediaType ? S_OK : E_FAIL;
}

HRESULT ApeOutputPin::DecideBufferSize(IMemAllocator* /*pAlloc*/,
                                       ALLOCATOR_PROPERTIES* /*pRequest*/) {
    return E_NOTIMPL;
}

HRESULT ApeOutputPin::FillBuffer(IMediaSample* /*pSample*/) {
    return S_FALSE;
}

HRESULT ApeOutputPin::OnThreadStartPlay() {
    return S_OK;
}

HRESULT ApeOutputPin::ChangeStart() {
    return S_OK;
}

HRESULT ApeOutputPin::ChangeStop() {
    return S_OK;
}

HRESULT ApeOutputPin::ChangeRate() {
    return S_OK;
}

void ApeOutputPin::RestartStreaming() {}
