// The module's own state: its instance handle recorded at process attach, and the entry
// routine that the module's DllMain forwards to.
#pragma once

#include "platform/com/com_common.h"

extern HINSTANCE g_hInst;

BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID pv);
