// Registration from the factory templates: the COM class keys (InprocServer32 with the
// module's path and a threading model) and the filter's entry in the filter mapper
// (IFilterMapper2, or IFilterMapper where that is missing).
#pragma once

#include "platform/dshow/setup.h"

// Registers (TRUE) or unregisters (FALSE) every template of the module.
STDAPI AMovieDllRegisterServer2(BOOL bRegister);

HRESULT AMovieSetupRegisterServer(CLSID clsServer, LPCWSTR szDescription, LPCWSTR szFileName,
                                  LPCWSTR szThreadingModel = L"Both",
                                  LPCWSTR szServerType = L"InprocServer32");
HRESULT AMovieSetupUnregisterServer(CLSID clsServer);
HRESULT AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* psetupdata, IFilterMapper2* pIFM2,
                                   BOOL bRegister);
HRESULT AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER* psetupdata, IFilterMapper* pIFM,
                                  BOOL bRegister);
