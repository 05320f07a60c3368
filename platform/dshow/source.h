// CSource: a filter whose pins are source streams; it owns the pin array and the state lock,
// destroys its pins when it is destroyed, and names pins by their position plus one.
#pragma once

#include "platform/dshow/base_filter.h"

class CSourceStream;

class CSource : public CBaseFilter {
public:
    CSource(const TCHAR* pName, LPUNKNOWN lpunk, CLSID clsid, HRESULT* phr);
    CSource(const TCHAR* pName, LPUNKNOWN lpunk, CLSID clsid);
    ~CSource() override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    // Ids are "1", "2", ...: the position plus one.
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
    // The position of a pin in the array, -1 when it is not there.
    int FindPinNumber(IPin* iPin);

    // Called by CSourceStream's constructor and destructor.
    HRESULT AddPin(CSourceStream* pStream);
    HRESULT RemovePin(CSourceStream* pStream);

    CCritSec* pStateLock() { return &m_cStateLock; }

protected:
    int m_iPins;
    CSourceStream** m_paStreams;  // new[]-allocated; each pin new-allocated
    CCritSec m_cStateLock;
};
