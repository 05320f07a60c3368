// The filters' entries in the filter mapper (IFilterMapper2, or IFilterMapper where that is
// missing), and the module's base registration that writes them beside the class keys.
#pragma once

#include "platform/dshow/setup.h"

// Registers (TRUE) or unregisters (FALSE) every template of the module: its class key, and
// its filter entry when it is a filter.
STDAPI AMovieDllRegisterServer2(BOOL bRegister);

HRESULT AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* psetupdata, IFilterMapper2* pIFM2,
                                   BOOL bRegister);
HRESULT AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER* psetupdata, IFilterMapper* pIFM,
                                  BOOL bRegister);
