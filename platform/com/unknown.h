// The non-delegating IUnknown of the layer: reference counting, aggregation through an outer
// unknown, and the module-wide count of live objects that DllCanUnloadNow consults.
// Interfaces of a concrete object forward their IUnknown methods to GetOwner().
#pragma once

#include "platform/com/com_common.h"

// The IUnknown an aggregated object keeps for itself; its outer object holds this one.
struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;

protected:
    ~INonDelegatingUnknown() = default;
};
typedef INonDelegatingUnknown* PNDUNKNOWN;

// Every object of the layer counts itself while it lives, so that the module knows when it
// may be unloaded.
class CBaseObject {
public:
    explicit CBaseObject(const TCHAR* pName);
    virtual ~CBaseObject();
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    static LONG ObjectsActive() { return m_cObjects; }

private:
    static volatile LONG m_cObjects;
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
public:
    // pUnk is the outer unknown when the object is aggregated, else null.
    CUnknown(const TCHAR* pName, LPUNKNOWN pUnk);
    CUnknown(const TCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr);
    ~CUnknown() override = default;

    // The IUnknown to which every interface of this object delegates.
    LPUNKNOWN GetOwner() const { return m_pUnknown; }

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

protected:
    volatile LONG m_cRef;

private:
    const LPUNKNOWN m_pUnknown;
};

// Hands out an interface pointer with one reference added.
HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv);

// What a factory template's creation function returns for its `new (std::nothrow)` object:
// the object, or null with E_OUTOFMEMORY in *phr when memory ran out.
inline CUnknown* CreatedObject(CUnknown* pObject, HRESULT* phr) {
    if (pObject == nullptr && phr != nullptr)
        *phr = E_OUTOFMEMORY;
    return pObject;
}

// The IUnknown methods of every interface a CUnknown-derived class implements.
#define DECLARE_IUNKNOWN                                            \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { \
        return GetOwner()->QueryInterface(riid, ppv);               \
    }                                                               \
    STDMETHODIMP_(ULONG) AddRef() override {                        \
        return GetOwner()->AddRef();                                \
    }                                                               \
    STDMETHODIMP_(ULONG) Release() override {                       \
        return GetOwner()->Release();                               \
    }
