// Process attach of the module: records the instance handle that registration names the
// module's file by; the module needs no notice of threads.
#include "platform/com/module_state.h"

HINSTANCE g_hInst = nullptr;

BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID /*pv*/) {
    if (ulReason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(hInstance);
        g_hInst = hInstance;
    }
    return TRUE;
}
