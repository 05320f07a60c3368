// Process attach and detach of the module: records the instance handle and runs the
// templates' initialisation functions (loading, then unloading).
#include "platform/com/module_state.h"

#include "platform/com/class_factory.h"

HINSTANCE g_hInst = nullptr;

namespace {

void DllInitClasses(BOOL bLoading) {
    for (int i = 0; i < g_cTemplates; i++) {
        const CFactoryTemplate* pT = &g_Templates[i];
        if (pT->m_lpfnInit != nullptr)
            pT->m_lpfnInit(bLoading, pT->m_ClsID);
    }
}

}  // namespace

BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID /*pv*/) {
    switch (ulReason) {
        case DLL_PROCESS_ATTACH:
            DisableThreadLibraryCalls(hInstance);
            g_hInst = hInstance;
            DllInitClasses(TRUE);
            break;
        case DLL_PROCESS_DETACH:
            DllInitClasses(FALSE);
            break;
        default:
            break;
    }
    return TRUE;
}
