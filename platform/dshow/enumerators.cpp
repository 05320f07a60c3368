// The pin and media-type enumerators. Each keeps a position and the version of what it
// enumerates at creation (or Reset): when the filter's pins or the pin's types change, the
// enumerator answers VFW_E_ENUM_OUT_OF_SYNC until it is reset.
#include "platform/dshow/enumerators.h"

#include <new>

#include "platform/dshow/base_filter.h"
#include "platform/dshow/base_pin.h"

// --- What is enumerated ---

LONG PinEnumeration::Version(CBaseFilter* pFilter) {
    // The pin count alone would miss a pin swapped for another, so staleness is judged by the
    // filter's own version number.
    return pFilter->GetPinVersion();
}

bool PinEnumeration::Fetch(CBaseFilter* pFilter, int& position, IPin** ppPin) {
    const int count = pFilter->GetPinCount();
    while (position < count) {
        // The position advances before the null test, so an empty slot is used up rather than
        // retried forever. With slots A, empty, B and position 1, this loop passes the gap, hands
        // out B and leaves position at 3.
        CBasePin* pPin = pFilter->GetPin(position++);
        if (pPin == nullptr)
            continue;
        *ppPin = pPin;
        // This reference belongs to whoever receives the pin, who must release it.
        pPin->AddRef();
        return true;
    }
    return false;
}

HRESULT PinEnumeration::Skip(CBaseFilter* pFilter, int& position, ULONG count) {
    ULONG left = static_cast<ULONG>(pFilter->GetPinCount() - position);
    // With 4 slots and position 3, one is left, so skipping 2 returns S_FALSE and position stays
    // 3. Slots are counted here, including those that hold no pin, whereas Fetch passes over empty
    // ones.
    if (count > left)
        return S_FALSE;
    position += static_cast<int>(count);
    return S_OK;
}

LONG MediaTypeEnumeration::Version(CBasePin* pPin) {
    return pPin->GetMediaTypeVersion();
}

bool MediaTypeEnumeration::Fetch(CBasePin* pPin, int& position, AM_MEDIA_TYPE** ppType) {
    CMediaType mt;
    // The pin is asked for one index at a time, and any answer other than S_OK ends the list. The
    // local type frees its own format block on return, so the caller gets an independent copy.
    if (pPin->GetMediaType(position, &mt) != S_OK)
        return false;
    position++;
    *ppType = CreateMediaType(&mt);
    return *ppType != nullptr;
}

HRESULT MediaTypeEnumeration::Skip(CBasePin* pPin, int& position, ULONG count) {
    while (count > 0) {
        CMediaType mt;
        // No count of types is consulted, so the end is found only by asking. With 3 types and
        // position 1, skipping 5 advances to 3 and then returns S_FALSE.
        if (pPin->GetMediaType(position, &mt) != S_OK)
            return S_FALSE;
        position++;
        count--;
    }
    return S_OK;
}

// --- CEnumerator ---

template <typename Kind>
CEnumerator<Kind>::CEnumerator(Owner* pOwner, const CEnumerator* pCopy)
    : CUnknown(nullptr, nullptr), m_Position(0), m_Version(0), m_pOwner(pOwner) {
    if (pCopy != nullptr) {
        m_Position = pCopy->m_Position;
        // A copy inherits the recorded version instead of reading the current one, because its
        // position only makes sense against the list the source was walking.
        m_Version = pCopy->m_Version;
    } else {
        m_Version = Kind::Version(m_pOwner);
    }
    // The owner must outlive the enumerator, since every later call reads its version or items;
    // the destructor gives this reference back.
    m_pOwner->AddRef();
}

template <typename Kind>
CEnumerator<Kind>::~CEnumerator() {
    m_pOwner->Release();
}

template <typename Kind>
STDMETHODIMP CEnumerator<Kind>::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, __uuidof(Interface)))
        return GetInterface(static_cast<Interface*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

template <typename Kind>
bool CEnumerator<Kind>::AreWeOutOfSync() const {
    return Kind::Version(m_pOwner) != m_Version;
}

template <typename Kind>
STDMETHODIMP CEnumerator<Kind>::Next(ULONG cItems, Item* ppItems, ULONG* pcFetched) {
    CheckPointer(ppItems, E_POINTER);
    // Without pcFetched a caller could not tell how many items a short answer holds, so it may be
    // null only for requests of at most one. Clearing it before the version test means an
    // out-of-sync answer also reports zero.
    if (pcFetched != nullptr)
        *pcFetched = 0;
    else if (cItems > 1)
        return E_INVALIDARG;
    if (AreWeOutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;

    ULONG fetched = 0;
    while (fetched < cItems && Kind::Fetch(m_pOwner, m_Position, &ppItems[fetched])) fetched++;
    if (pcFetched != nullptr)
        *pcFetched = fetched;
    // Asking for 3 with 2 left fills two entries and returns S_FALSE with a count of 2; entries
    // past the count are not written. A request for 0 returns S_OK.
    return fetched == cItems ? S_OK : S_FALSE;
}

template <typename Kind>
STDMETHODIMP CEnumerator<Kind>::Skip(ULONG cItems) {
    if (AreWeOutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    return Kind::Skip(m_pOwner, m_Position, cItems);
}

template <typename Kind>
STDMETHODIMP CEnumerator<Kind>::Reset() {
    // Taking the current version is what ends the out-of-sync state; the position restarts because
    // the old index may mean nothing in the changed list.
    m_Version = Kind::Version(m_pOwner);
    m_Position = 0;
    return S_OK;
}

template <typename Kind>
STDMETHODIMP CEnumerator<Kind>::Clone(Interface** ppEnum) {
    CheckPointer(ppEnum, E_POINTER);
    *ppEnum = nullptr;
    if (AreWeOutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    auto* pEnum = new (std::nothrow) CEnumerator(m_pOwner, this);
    if (pEnum == nullptr)
        return E_OUTOFMEMORY;
    // This is the caller's reference, taken before the pointer is handed out.
    pEnum->NonDelegatingAddRef();
    *ppEnum = pEnum;
    return S_OK;
}

// The member bodies are visible only in this source file, so both kinds are instantiated
// explicitly for other files to link against. A new kind needs its own line here.
template class CEnumerator<PinEnumeration>;
template class CEnumerator<MediaTypeEnumeration>;
