// The filters' entries in the system's filter mapper (removed first, so that an earlier
// registration under other data does not linger), and the module's whole base registration:
// the class keys of every template and the filter entries of those that are filters.
#include "platform/dshow/filter_registration.h"

#include "platform/com/class_factory.h"
#include "platform/com/registration.h"

namespace {

// A filter that was never registered is no failure when unregistering.
constexpr HRESULT kNotRegistered = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

HRESULT RegisterAllFilters(BOOL bRegister) {
    IFilterMapper2* pIFM2 = nullptr;
    IFilterMapper* pIFM = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFilterMapper2, reinterpret_cast<void**>(&pIFM2));
    if (FAILED(hr)) {
        pIFM2 = nullptr;
        hr = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                              reinterpret_cast<void**>(&pIFM));
        if (FAILED(hr))
            return hr;
    }
    for (int i = 0; i < g_cTemplates && SUCCEEDED(hr); i++) {
        const AMOVIESETUP_FILTER* pSetup = g_Templates[i].m_pAMovieSetup_Filter;
        if (pSetup == nullptr)
            continue;
        hr = pIFM2 != nullptr ? AMovieSetupRegisterFilter2(pSetup, pIFM2, bRegister)
                              : AMovieSetupRegisterFilter(pSetup, pIFM, bRegister);
    }
    if (pIFM2 != nullptr)
        pIFM2->Release();
    if (pIFM != nullptr)
        pIFM->Release();
    return hr;
}

}  // namespace

HRESULT AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* psetupdata, IFilterMapper2* pIFM2,
                                   BOOL bRegister) {
    CheckPointer(psetupdata, E_POINTER);
    CheckPointer(pIFM2, E_POINTER);
    // Pins are subkeys of the filter's entry: removing the filter removes them.
    HRESULT hr =
        pIFM2->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *psetupdata->clsID);
    if (bRegister) {
        REGFILTER2 rf2 = {};
        rf2.dwVersion = 1;
        rf2.dwMerit = psetupdata->dwMerit;
        rf2.cPins = psetupdata->nPins;
        rf2.rgPins = psetupdata->lpPin;
        hr = pIFM2->RegisterFilter(*psetupdata->clsID, psetupdata->strName, nullptr,
                                   &CLSID_LegacyAmFilterCategory, nullptr, &rf2);
    }
    return hr == kNotRegistered ? NOERROR : hr;
}

HRESULT AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER* psetupdata, IFilterMapper* pIFM,
                                  BOOL bRegister) {
    CheckPointer(psetupdata, E_POINTER);
    CheckPointer(pIFM, E_POINTER);
    HRESULT hr = pIFM->UnregisterFilter(*psetupdata->clsID);
    if (bRegister) {
        hr = pIFM->RegisterFilter(*psetupdata->clsID, psetupdata->strName, psetupdata->dwMerit);
        for (UINT p = 0; SUCCEEDED(hr) && p < psetupdata->nPins; p++) {
            const AMOVIESETUP_PIN& pin = psetupdata->lpPin[p];
            hr = pIFM->RegisterPin(
                *psetupdata->clsID, pin.strName, pin.bRendered, pin.bOutput, pin.bZero, pin.bMany,
                pin.clsConnectsToFilter != nullptr ? *pin.clsConnectsToFilter : CLSID_NULL,
                pin.strConnectsToPin);
            for (UINT t = 0; SUCCEEDED(hr) && t < pin.nMediaTypes; t++) {
                hr = pIFM->RegisterPinType(*psetupdata->clsID, pin.strName,
                                           *pin.lpMediaType[t].clsMajorType,
                                           *pin.lpMediaType[t].clsMinorType);
            }
        }
        if (FAILED(hr))
            pIFM->UnregisterFilter(*psetupdata->clsID);
    }
    return hr == kNotRegistered ? NOERROR : hr;
}

STDAPI AMovieDllRegisterServer2(BOOL bRegister) {
    WCHAR achFileName[MAX_PATH];
    HRESULT hr = ModuleFileName(achFileName);
    if (FAILED(hr))
        return hr;

    // COM may already be initialised in another mode; only undo what we did.
    HRESULT hrCoInit = CoInitialize(nullptr);
    hr = bRegister ? RegisterAllServers(achFileName, TRUE) : NOERROR;
    if (SUCCEEDED(hr))
        hr = RegisterAllFilters(bRegister);
    // Nothing stays half registered: a registration that failed takes back what it wrote, and
    // the classes go even when the filter mapper cannot be reached (the first failure counts).
    if (FAILED(hr) && bRegister)
        RegisterAllFilters(FALSE);
    if (FAILED(hr) || !bRegister) {
        const HRESULT hrServers = RegisterAllServers(achFileName, FALSE);
        if (SUCCEEDED(hr))
            hr = hrServers;
    }
    if (SUCCEEDED(hrCoInit))
        CoUninitialize();
    return hr;
}
