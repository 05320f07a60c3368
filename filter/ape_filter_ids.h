// The filter's class identifier and the setup record that registration and IAMovieSetup read.
// The identifier is fixed here; the setup record is defined in the module entry file.
#pragma once

#include "platform/dshow/setup.h"

// {3C843705-74FB-4F2E-8A37-4D153D373CF1}
inline const CLSID CLSID_QuillfenApeSource = {
    0x3c843705, 0x74fb, 0x4f2e, {0x8a, 0x37, 0x4d, 0x15, 0x3d, 0x37, 0x3c, 0xf1}};

extern const AMOVIESETUP_FILTER g_ApeFilterSetup;
