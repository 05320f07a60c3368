// CSource: the pin array of a source filter. Pins add and remove themselves; the filter
// deletes the remaining pins when it is destroyed.
#include "platform/dshow/source.h"

#include <cstring>
#include <new>

#include "platform/dshow/source_stream.h"

// Keeps a growable array of pins that the pins themselves fill and empty: a stream's constructor
// calls AddPin and its destructor RemovePin. Lookups by index, by interface and by id read the
// same array under the state lock. A pin's id is its index plus one, so removing a pin shifts the
// ids of those behind it. Deleting the filter deletes the pins from the last to the first, which
// spares RemovePin any shifting.
CSource::CSource(const TCHAR* pName, LPUNKNOWN lpunk, CLSID clsid, HRESULT* /*phr*/)
    : CSource(pName, lpunk, clsid) {}

CSource::CSource(const TCHAR* pName, LPUNKNOWN lpunk, CLSID clsid)
    : CBaseFilter(pName, lpunk, &m_cStateLock, clsid), m_iPins(0), m_paStreams(nullptr) {}

CSource::~CSource() {
    // Each pin's destructor removes it from the array.
    while (m_iPins != 0) delete m_paStreams[m_iPins - 1];
    delete[] m_paStreams;
}

HRESULT CSource::AddPin(CSourceStream* pStream) {
    CAutoLock lock(&m_cStateLock);
    // The larger array is allocated before the old one is touched, so running out of memory leaves
    // the pin list as it was.
    auto** paStreams = new (std::nothrow) CSourceStream*[m_iPins + 1];
    if (paStreams == nullptr)
        return E_OUTOFMEMORY;
    if (m_paStreams != nullptr) {
        if (m_iPins > 0)
            std::memcpy(paStreams, m_paStreams, m_iPins * sizeof(m_paStreams[0]));
        delete[] m_paStreams;
    }
    m_paStreams = paStreams;
    m_paStreams[m_iPins] = pStream;
    m_iPins++;
    IncrementPinVersion();
    return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* pStream) {
    CAutoLock lock(&m_cStateLock);
    for (int i = 0; i < m_iPins; i++) {
        if (m_paStreams[i] != pStream)
            continue;
        // The last removal frees the array and nulls the pointer, so the destructor's delete[]
        // then has nothing to do.
        if (m_iPins == 1) {
            delete[] m_paStreams;
            m_paStreams = nullptr;
        } else {
            for (int j = i + 1; j < m_iPins; j++) m_paStreams[j - 1] = m_paStreams[j];
        }
        m_iPins--;
        IncrementPinVersion();
        return S_OK;
    }
    return S_FALSE;
}

int CSource::GetPinCount() {
    CAutoLock lock(&m_cStateLock);
    return m_iPins;
}

CBasePin* CSource::GetPin(int n) {
    CAutoLock lock(&m_cStateLock);
    if (n >= 0 && n < m_iPins)
        return m_paStreams[n];
    return nullptr;
}

int CSource::FindPinNumber(IPin* iPin) {
    CAutoLock lock(&m_cStateLock);
    for (int i = 0; i < m_iPins; i++) {
        // The cast adjusts the pointer to the pin's IPin base, which may lie at another address
        // than the object.
        if (static_cast<IPin*>(m_paStreams[i]) == iPin)
            return i;
    }
    return -1;
}

STDMETHODIMP CSource::FindPin(LPCWSTR Id, IPin** ppPin) {
    CheckPointer(ppPin, E_POINTER);
    *ppPin = nullptr;
    CheckPointer(Id, E_POINTER);
    // Ids are decimal numbers from 1; anything else names no pin.
    int number = 0;
    for (const WCHAR* p = Id; *p != L'\0'; p++) {
        // The limit is tested before multiplying, so number never exceeds 100000 * 10 + 9 and
        // cannot overflow.
        if (*p < L'0' || *p > L'9' || number > 100000)
            return VFW_E_NOT_FOUND;
        number = number * 10 + (*p - L'0');
    }
    // "0" becomes index -1, which GetPin answers with null; "2" becomes index 1.
    CBasePin* pPin = (Id[0] != L'\0') ? GetPin(number - 1) : nullptr;
    if (pPin == nullptr)
        return VFW_E_NOT_FOUND;
    *ppPin = pPin;
    pPin->AddRef();
    return S_OK;
}
