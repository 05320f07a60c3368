// The module's own state: its instance handle and the system version recorded at process
// attach, and the entry routine that the module's DllMain forwards to (it also runs the
// templates' initialisation functions on attach and detach).
#pragma once

#include "platform/dshow/dshow_common.h"

extern HINSTANCE g_hInst;
extern DWORD g_amPlatform;
extern OSVERSIONINFOW g_osInfo;

BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID pv);
