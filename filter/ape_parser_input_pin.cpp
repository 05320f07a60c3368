// ApeParserInputPin: accepting a stream reader's output, opening the file behind it through
// the reader (the output pin's OpenReader) when the connection completes, with the markers of
// its tracks when the reader names its file, and closing it when the connection breaks.
// Reading and decoding are the output pin's and the codec's.
#include "filter/ape_parser_input_pin.h"

#include "filter/ape_filter.h"
#include "filter/ape_output_pin.h"

namespace apefilter {

namespace {

// The name of the file that the reader behind `pReceivePin` reads, when its filter says
// (as the system's file reader does): a new string, or null.
LPOLESTR ReaderFileName(IPin* pReceivePin) {
    PIN_INFO info{};
    if (FAILED(pReceivePin->QueryPinInfo(&info)) || info.pFilter == nullptr)
        return nullptr;
    LPOLESTR name = nullptr;
    IFileSourceFilter* pSource = nullptr;
    if (SUCCEEDED(info.pFilter->QueryInterface(IID_IFileSourceFilter,
                                               reinterpret_cast<void**>(&pSource)))) {
        if (FAILED(pSource->GetCurFile(&name, nullptr)))
            name = nullptr;
        pSource->Release();
    }
    info.pFilter->Release();
    return name;
}

}  // namespace

ApeParserInputPin::ApeParserInputPin(HRESULT* phr, CBaseFilter* pFilter, CCritSec* pLock,
                                     ApeOutputPin* pOutput, LPCWSTR pPinName)
    : CPullInputPin(nullptr, pFilter, pLock, phr, pPinName), m_pOutput(pOutput) {}

HRESULT ApeParserInputPin::CheckMediaType(const CMediaType* pmt) {
    CheckPointer(pmt, E_POINTER);
    return IsEqualGUID(*pmt->Type(), MEDIATYPE_Stream) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT ApeParserInputPin::CompleteConnect(IPin* pReceivePin) {
    HRESULT hr = CPullInputPin::CompleteConnect(pReceivePin);
    if (FAILED(hr))
        return hr;
    hr = m_pOutput->OpenReader(Reader());
    if (hr == S_OK) {
        // A cue sheet beside the file (or in its tag) is found by the file's own name.
        LPOLESTR name = ReaderFileName(pReceivePin);
        static_cast<ApeFilter*>(m_pFilter)->LoadMarkers(name);
        CoTaskMemFree(name);
    }
    if (hr == S_OK || hr == E_OUTOFMEMORY)
        return hr;
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT ApeParserInputPin::BreakConnect() {
    // Without the file the output has nothing to offer: its connection goes with it.
    IPin* pPeer = m_pOutput->GetConnected();
    if (pPeer != nullptr) {
        pPeer->Disconnect();
        m_pOutput->Disconnect();
    }
    m_pOutput->CloseFile();
    static_cast<ApeFilter*>(m_pFilter)->LoadMarkers(nullptr);
    return CPullInputPin::BreakConnect();
}

}  // namespace apefilter
