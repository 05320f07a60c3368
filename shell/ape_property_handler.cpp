// ApePropertyHandler: creation, the interfaces it answers, the properties it keeps from the
// file, and the read-only store. The properties themselves are PropertyValues'
// (ape_properties.h).
#include "shell/ape_property_handler.h"

#include <new>

namespace apeshell {

CUnknown* WINAPI ApePropertyHandler::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    // An allocation that fails arrives here as null instead of an exception, so CreatedObject is
    // called in that case too.
    return CreatedObject(new (std::nothrow) ApePropertyHandler(pUnk), phr);
}

ApePropertyHandler::ApePropertyHandler(LPUNKNOWN pUnk)
    : ApeStreamHandler(TEXT("APE property handler"), pUnk) {}

// --- IUnknown ---

STDMETHODIMP ApePropertyHandler::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    // Each interface base has its own vtable pointer, so the cast picks the subobject that matches
    // riid.
    if (IsEqualIID(riid, IID_IPropertyStore))
        return GetInterface(static_cast<IPropertyStore*>(this), ppv);
    if (IsEqualIID(riid, IID_IPropertyStoreCapabilities))
        return GetInterface(static_cast<IPropertyStoreCapabilities*>(this), ppv);
    return ApeStreamHandler::NonDelegatingQueryInterface(riid, ppv);
}

// --- what the handler keeps ---

HRESULT ApePropertyHandler::TakeFrom(qape_decoder* decoder) {
    // Initialize calls this with stateLock held, so it takes no lock itself. The decoder is closed
    // before Initialize returns, so values must not refer to it afterwards.
    return values.Read(decoder);
}

// --- IPropertyStore ---

STDMETHODIMP ApePropertyHandler::GetCount(DWORD* pcProps) {
    CheckPointer(pcProps, E_POINTER);
    // Before a successful Initialize the store is simply empty: the count is 0 and no error is
    // raised.
    CAutoLock lock(&stateLock);
    *pcProps = values.Count();
    return S_OK;
}

STDMETHODIMP ApePropertyHandler::GetAt(DWORD iProp, PROPERTYKEY* pkey) {
    CheckPointer(pkey, E_POINTER);
    CAutoLock lock(&stateLock);
    // With three properties, indexes 0 to 2 succeed; 3 gives a zeroed key and E_INVALIDARG.
    if (!values.KeyAt(iProp, pkey)) {
        *pkey = PROPERTYKEY{};
        return E_INVALIDARG;
    }
    return S_OK;
}

STDMETHODIMP ApePropertyHandler::GetValue(REFPROPERTYKEY key, PROPVARIANT* pv) {
    CheckPointer(pv, E_POINTER);
    CAutoLock lock(&stateLock);
    return values.CopyValue(key, pv);
}

STDMETHODIMP ApePropertyHandler::SetValue(REFPROPERTYKEY /*key*/, REFPROPVARIANT /*propvar*/) {
    return STG_E_ACCESSDENIED;
}

STDMETHODIMP ApePropertyHandler::Commit() {
    return STG_E_ACCESSDENIED;
}

// --- IPropertyStoreCapabilities ---

STDMETHODIMP ApePropertyHandler::IsPropertyWritable(REFPROPERTYKEY /*key*/) {
    // S_FALSE is a success code, so callers must compare with S_OK; SUCCEEDED would be true here.
    return S_FALSE;
}

}  // namespace apeshell
