// The class factory and the work behind DllGetClassObject and DllCanUnloadNow. Factories
// count as live objects, and LockServer keeps the module loaded without any object.
#include "platform/com/class_factory.h"

#include <new>

// One count for all factories, because a lock holds the whole module and not a single class.
volatile LONG CClassFactory::m_cLocked = 0;

CClassFactory::CClassFactory(const CFactoryTemplate* pTemplate)
    : CBaseObject(nullptr), m_pTemplate(pTemplate), m_cRef(0) {}

STDMETHODIMP CClassFactory::QueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return NOERROR;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CClassFactory::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CClassFactory::Release() {
    // The new count is kept in a local: once it is decremented, another thread's Release may
    // delete the object, so m_cRef must not be read again.
    LONG lRef = InterlockedDecrement(&m_cRef);
    if (lRef == 0) {
        delete this;
        return 0;
    }
    return static_cast<ULONG>(lRef);
}

STDMETHODIMP CClassFactory::CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** pv) {
    CheckPointer(pv, E_POINTER);
    *pv = nullptr;
    // An aggregating caller must ask for our inner IUnknown.
    if (pUnkOuter != nullptr && !IsEqualIID(riid, IID_IUnknown))
        return E_NOINTERFACE;

    HRESULT hr = NOERROR;
    // Failure can come back in two ways. A null object with hr still a success code becomes
    // E_OUTOFMEMORY; an object with a failed hr is deleted directly, as no reference to it has
    // been taken yet.
    CUnknown* pObj = m_pTemplate->CreateInstance(pUnkOuter, &hr);
    if (pObj == nullptr)
        return SUCCEEDED(hr) ? E_OUTOFMEMORY : hr;
    if (FAILED(hr)) {
        delete pObj;
        return hr;
    }
    // Hold a reference across the query so that a refused interface frees the object.
    pObj->NonDelegatingAddRef();
    // The non-delegating query reaches the object's own IUnknown even when an outer object is
    // present. On success the reference it adds is the one the caller keeps.
    hr = pObj->NonDelegatingQueryInterface(riid, pv);
    pObj->NonDelegatingRelease();
    return hr;
}

STDMETHODIMP CClassFactory::LockServer(BOOL fLock) {
    if (fLock)
        InterlockedIncrement(&m_cLocked);
    else
        InterlockedDecrement(&m_cLocked);
    return NOERROR;
}

HRESULT AMovieDllGetClassObject(REFCLSID rClsID, REFIID riid, void** pv) {
    CheckPointer(pv, E_POINTER);
    *pv = nullptr;
    // Tested before the search, so an unsupported interface answers E_NOINTERFACE even for a class
    // no template names.
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
        return E_NOINTERFACE;
    for (int i = 0; i < g_cTemplates; i++) {
        const CFactoryTemplate* pT = &g_Templates[i];
        if (!pT->IsClassID(rClsID))
            continue;
        auto* pFactory = new (std::nothrow) CClassFactory(pT);
        if (pFactory == nullptr)
            return E_OUTOFMEMORY;
        // The constructor leaves the count at 0; this makes it 1, the reference the caller must
        // release.
        pFactory->AddRef();
        *pv = static_cast<IClassFactory*>(pFactory);
        return NOERROR;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// After LockServer(TRUE) the last object may go and the answer is still S_FALSE, until a matching
// LockServer(FALSE) brings the lock count back to 0.
HRESULT AMovieDllCanUnloadNow() {
    return (CClassFactory::IsLocked() || CBaseObject::ObjectsActive() != 0) ? S_FALSE : S_OK;
}
