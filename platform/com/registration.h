// Registration from the factory templates: the COM class keys (InprocServer32 with the
// module's path and a threading model).
#pragma once

#include "platform/com/com_common.h"

HRESULT AMovieSetupRegisterServer(CLSID clsServer, LPCWSTR szDescription, LPCWSTR szFileName,
                                  LPCWSTR szThreadingModel = L"Both",
                                  LPCWSTR szServerType = L"InprocServer32");
HRESULT AMovieSetupUnregisterServer(CLSID clsServer);

// The module's own path, for its class keys; a failure when it cannot be had whole.
HRESULT ModuleFileName(WCHAR (&fileName)[MAX_PATH]);
// Writes (TRUE) or removes (FALSE) the class key of every template of the module; removing
// goes on past keys that are not there. The first failure ends it.
HRESULT RegisterAllServers(LPCWSTR szFileName, BOOL bRegister);
