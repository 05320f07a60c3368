// Class-factory side of the module: the factory template a module declares for each class
// (g_Templates, g_cTemplates, defined by the module), the class factory, and the work behind
// the module's DllGetClassObject and DllCanUnloadNow exports.
#pragma once

#include "platform/com/unknown.h"

// A filter's setup record, for the templates of DirectShow filters (platform/dshow/setup.h);
// other classes have none.
struct AMOVIESETUP_FILTER;

typedef CUnknown*(CALLBACK* LPFNNewCOMObject)(LPUNKNOWN pUnkOuter, HRESULT* phr);

class CFactoryTemplate {
public:
    const WCHAR* m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

    BOOL IsClassID(REFCLSID rclsid) const { return IsEqualCLSID(*m_ClsID, rclsid); }
    CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) const { return m_lpfnNew(pUnk, phr); }
};

// Defined by the module.
extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;

class CClassFactory : public IClassFactory, public CBaseObject {
public:
    explicit CClassFactory(const CFactoryTemplate* pTemplate);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // An outer unknown only with IID_IUnknown; a failed creation deletes the object.
    STDMETHODIMP CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** pv) override;
    STDMETHODIMP LockServer(BOOL fLock) override;

    static BOOL IsLocked() { return m_cLocked > 0; }

private:
    ~CClassFactory() override = default;

    const CFactoryTemplate* const m_pTemplate;
    volatile LONG m_cRef;
    static volatile LONG m_cLocked;
};

// IClassFactory or IUnknown only (E_NOINTERFACE); CLASS_E_CLASSNOTAVAILABLE for a class
// no template names; else a new factory with one reference.
HRESULT AMovieDllGetClassObject(REFCLSID rClsID, REFIID riid, void** pv);
// S_FALSE while a lock or a live object exists, else S_OK.
HRESULT AMovieDllCanUnloadNow();
