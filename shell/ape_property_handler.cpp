// CApePropertyHandler: creation, the interfaces it answers, opening the stream once, and the
// read-only store. The properties themselves are PropertyValues' (ape_properties.h).
#include "shell/ape_property_handler.h"

#include <new>

#include "shell/ape_stream_file.h"

CUnknown* WINAPI CApePropertyHandler::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    return CreatedObject(new (std::nothrow) CApePropertyHandler(pUnk), phr);
}

CApePropertyHandler::CApePropertyHandler(LPUNKNOWN pUnk)
    : CUnknown(TEXT("APE property handler"), pUnk) {}

// --- IUnknown ---

STDMETHODIMP CApePropertyHandler::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IInitializeWithStream))
        return GetInterface(static_cast<IInitializeWithStream*>(this), ppv);
    if (IsEqualIID(riid, IID_IPropertyStore))
        return GetInterface(static_cast<IPropertyStore*>(this), ppv);
    if (IsEqualIID(riid, IID_IPropertyStoreCapabilities))
        return GetInterface(static_cast<IPropertyStoreCapabilities*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// --- IInitializeWithStream ---

STDMETHODIMP CApePropertyHandler::Initialize(IStream* pStream, DWORD /*grfMode*/) {
    CheckPointer(pStream, E_POINTER);
    CAutoLock lock(&m_Lock);
    if (m_bInitialized)
        return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
    // The file is read here and closed before returning: the store keeps no stream.
    apeshell::ApeStreamFile file;
    HRESULT hr = file.Open(pStream);
    if (SUCCEEDED(hr))
        hr = m_Values.Read(file.Decoder());
    if (FAILED(hr))
        return hr;
    m_bInitialized = true;
    return S_OK;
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
    return S_FALSE;
}
