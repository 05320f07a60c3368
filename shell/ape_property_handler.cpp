// CApePropertyHandler: creation, the interfaces it answers, the properties it keeps from the
// file, and the read-only store. The properties themselves are PropertyValues'
// (ape_properties.h).
#include "shell/ape_property_handler.h"

#include <new>

// Answers property queries from values taken out of the file once. The inherited Initialize opens
// the stream and calls TakeFrom with m_Lock held, which fills m_Values; the reading methods take
// the same lock and see only that copy. Before a successful Initialize the store therefore looks
// empty instead of failing, and the writing methods refuse without touching any state.
CUnknown* WINAPI CApePropertyHandler::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    return CreatedObject(new (std::nothrow) CApePropertyHandler(pUnk), phr);
}

CApePropertyHandler::CApePropertyHandler(LPUNKNOWN pUnk)
    : CApeStreamHandler(TEXT("APE property handler"), pUnk) {}

// --- IUnknown ---

STDMETHODIMP CApePropertyHandler::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IPropertyStore))
        return GetInterface(static_cast<IPropertyStore*>(this), ppv);
    if (IsEqualIID(riid, IID_IPropertyStoreCapabilities))
        return GetInterface(static_cast<IPropertyStoreCapabilities*>(this), ppv);
    return CApeStreamHandler::NonDelegatingQueryInterface(riid, ppv);
}

// --- what the handler keeps ---

HRESULT CApePropertyHandler::TakeFrom(qape_decoder* decoder) {
    // Takes no lock, since Initialize already holds it; a failed Read leaves m_Values empty and
    // Initialize open to another try.
    return m_Values.Read(decoder);
}

// --- IPropertyStore ---

STDMETHODIMP CApePropertyHandler::GetCount(DWORD* pcProps) {
    CheckPointer(pcProps, E_POINTER);
    CAutoLock lock(&m_Lock);
    *pcProps = m_Values.Count();
    return S_OK;
}

STDMETHODIMP CApePropertyHandler::GetAt(DWORD iProp, PROPERTYKEY* pkey) {
    CheckPointer(pkey, E_POINTER);
    CAutoLock lock(&m_Lock);
    // KeyAt leaves the key untouched when the index is outside, so it is zeroed here; with 5
    // properties, index 5 already fails.
    if (!m_Values.KeyAt(iProp, pkey)) {
        *pkey = PROPERTYKEY{};
        return E_INVALIDARG;
    }
    return S_OK;
}

STDMETHODIMP CApePropertyHandler::GetValue(REFPROPERTYKEY key, PROPVARIANT* pv) {
    CheckPointer(pv, E_POINTER);
    CAutoLock lock(&m_Lock);
    return m_Values.CopyValue(key, pv);
}

STDMETHODIMP CApePropertyHandler::SetValue(REFPROPERTYKEY /*key*/, REFPROPVARIANT /*propvar*/) {
    return STG_E_ACCESSDENIED;
}

STDMETHODIMP CApePropertyHandler::Commit() {
    return STG_E_ACCESSDENIED;
}

// --- IPropertyStoreCapabilities ---

STDMETHODIMP CApePropertyHandler::IsPropertyWritable(REFPROPERTYKEY /*key*/) {
    // S_FALSE is a success code, so callers must compare with S_OK instead of using SUCCEEDED.
    return S_FALSE;
}
