// CPullInputPin: an input pin that pulls its data from the peer's IAsyncReader (a stream reader's
// output pin), as a parser's input does. It connects only to a peer that offers the
// interface and holds it while connected; what to make of the bytes is the derived pin's.
#pragma once

#include "platform/dshow/base_pin.h"

class CPullInputPin : public CBasePin {
public:
    CPullInputPin(const TCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                  LPCWSTR pName);
    ~CPullInputPin() override;

    // The peer must be an output pin with IAsyncReader.
    HRESULT CheckConnect(IPin* pPin) override;
    // Releases the reader.
    HRESULT BreakConnect() override;

    // Nothing is pushed to a pin that pulls: the stream-control calls are refused.
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

protected:
    // The peer's reader while connected (one reference), else null.
    IAsyncReader* Reader() const { return m_pReader; }

private:
    IAsyncReader* m_pReader;
};
