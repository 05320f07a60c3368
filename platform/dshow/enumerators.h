// Enumerators of a filter's pins and of a pin's media types: one template, and for each kind
// what it enumerates and how items are fetched and skipped. Each enumerator holds a reference
// on its owner and reports VFW_E_ENUM_OUT_OF_SYNC once the pins or types have changed.
#pragma once

#include "platform/com/unknown.h"
#include "platform/dshow/dshow_common.h"

class CBaseFilter;
class CBasePin;

// A filter's pins. A pin slot that holds no pin is passed over.
struct PinEnumeration {
    using Interface = IEnumPins;
    using Item = IPin*;
    using Owner = CBaseFilter;
    static LONG Version(Owner* pOwner);
    // The next item at or after `position`, with a reference added, and `position` moved past
    // it; false (nothing handed out) at the end.
    static bool Fetch(Owner* pOwner, int& position, Item* pItem);
    // All or nothing: S_FALSE, with `position` unchanged, when fewer than `count` remain.
    static HRESULT Skip(Owner* pOwner, int& position, ULONG count);
};

// A pin's media types. Each type handed out is task-allocated; the caller frees it with
// DeleteMediaType.
struct MediaTypeEnumeration {
    using Interface = IEnumMediaTypes;
    using Item = AM_MEDIA_TYPE*;
    using Owner = CBasePin;
    static LONG Version(Owner* pOwner);
    static bool Fetch(Owner* pOwner, int& position, Item* pItem);
    // One type at a time: S_FALSE at the end, with `position` there.
    static HRESULT Skip(Owner* pOwner, int& position, ULONG count);
};

template <typename Kind>
class CEnumerator : public CUnknown, public Kind::Interface {
public:
    using Interface = typename Kind::Interface;
    using Item = typename Kind::Item;
    using Owner = typename Kind::Owner;

    // pCopy, when given, is copied (position included).
    CEnumerator(Owner* pOwner, const CEnumerator* pCopy);
    ~CEnumerator() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP Next(ULONG cItems, Item* ppItems, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cItems) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(Interface** ppEnum) override;

private:
    bool AreWeOutOfSync() const;

    int m_Position;
    LONG m_Version;
    Owner* m_pOwner;  // one reference held (for a pin, on the pin's filter)
};

using CEnumPins = CEnumerator<PinEnumeration>;
using CEnumMediaTypes = CEnumerator<MediaTypeEnumeration>;
