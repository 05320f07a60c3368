// CPullInputPin: connecting to a stream reader's output pin through its IAsyncReader, which the
// pin keeps for as long as the connection lasts. Reading is left to the derived pin.
#include "platform/dshow/pull_input_pin.h"

CPullInputPin::CPullInputPin(const TCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock,
                             HRESULT* phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_INPUT), m_pReader(nullptr) {}

CPullInputPin::~CPullInputPin() {
    if (m_pReader != nullptr)
        m_pReader->Release();
}

HRESULT CPullInputPin::CheckConnect(IPin* pPin) {
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr))
        return hr;
    if (m_pReader != nullptr) {
        m_pReader->Release();
        m_pReader = nullptr;
    }
    hr = pPin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&m_pReader));
    if (FAILED(hr) || m_pReader == nullptr) {
        m_pReader = nullptr;
        return VFW_E_NO_TRANSPORT;
    }
    return NOERROR;
}

HRESULT CPullInputPin::BreakConnect() {
    if (m_pReader != nullptr) {
        m_pReader->Release();
        m_pReader = nullptr;
    }
    return NOERROR;
}

STDMETHODIMP CPullInputPin::EndOfStream() {
    return E_UNEXPECTED;
}

STDMETHODIMP CPullInputPin::BeginFlush() {
    return E_UNEXPECTED;
}

STDMETHODIMP CPullInputPin::EndFlush() {
    return E_UNEXPECTED;
}
