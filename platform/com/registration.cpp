// Registration from the module's templates: the COM class key of each with its
// InprocServer32 subkey, naming the module's own file.
#include "platform/com/registration.h"

#include <cwchar>

#include "platform/com/class_factory.h"
#include "platform/com/module_state.h"

namespace {

// A null name writes the key's default value. The byte count takes in the terminating zero, as
// REG_SZ data should: "Both" is stored as (4 + 1) * 2 = 10 bytes.
HRESULT SetStringValue(HKEY hkey, LPCWSTR name, LPCWSTR value) {
    DWORD bytes = static_cast<DWORD>((std::wcslen(value) + 1) * sizeof(WCHAR));
    LONG rc = RegSetValueExW(hkey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes);
    return HRESULT_FROM_WIN32(rc);
}

// The longest result fits with room to spare: 6 characters of prefix, 38 of braced GUID and the
// zero make 45 of the 64.
HRESULT ClassKeyName(REFCLSID clsid, WCHAR (&keyName)[64]) {
    WCHAR guid[40];
    if (StringFromGUID2(clsid, guid, 40) == 0)
        return E_FAIL;
    std::wcscpy(keyName, L"CLSID\\");
    std::wcscat(keyName, guid);
    return S_OK;
}

}  // namespace

HRESULT AMovieSetupRegisterServer(CLSID clsServer, LPCWSTR szDescription, LPCWSTR szFileName,
                                  LPCWSTR szThreadingModel, LPCWSTR szServerType) {
    WCHAR keyName[64];
    HRESULT hr = ClassKeyName(clsServer, keyName);
    if (FAILED(hr))
        return hr;

    HKEY hkey = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_WRITE, nullptr, &hkey, nullptr);
    if (rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);
    // From here on a failure is carried in hr rather than returned at once, so that both keys are
    // closed on every path.
    hr = SetStringValue(hkey, nullptr, szDescription);
    if (SUCCEEDED(hr)) {
        HKEY hsubkey = nullptr;
        rc = RegCreateKeyExW(hkey, szServerType, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                             nullptr, &hsubkey, nullptr);
        // ERROR_SUCCESS maps to S_OK, so hr is right whether or not the subkey was opened.
        hr = HRESULT_FROM_WIN32(rc);
        if (rc == ERROR_SUCCESS) {
            hr = SetStringValue(hsubkey, nullptr, szFileName);
            if (SUCCEEDED(hr))
                hr = SetStringValue(hsubkey, L"ThreadingModel", szThreadingModel);
            RegCloseKey(hsubkey);
        }
    }
    RegCloseKey(hkey);
    return hr;
}

HRESULT AMovieSetupUnregisterServer(CLSID clsServer) {
    WCHAR keyName[64];
    HRESULT hr = ClassKeyName(clsServer, keyName);
    if (FAILED(hr))
        return hr;
    // Removes the key with every subkey and value.
    LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, keyName);
    // A key that is already gone counts as removed, which lets RegisterAllServers(FALSE) go on to
    // the remaining templates and be run twice.
    if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND)
        return NOERROR;
    return HRESULT_FROM_WIN32(rc);
}

HRESULT ModuleFileName(WCHAR (&fileName)[MAX_PATH]) {
    // Needs g_hInst from process attach; with a null handle the call would give the path of the
    // host executable instead.
    DWORD length = GetModuleFileNameW(g_hInst, fileName, MAX_PATH);
    if (length == 0)
        return HRESULT_FROM_WIN32(GetLastError());
    // A truncated path would register a module that does not exist.
    if (length >= MAX_PATH)
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    return S_OK;
}

HRESULT RegisterAllServers(LPCWSTR szFileName, BOOL bRegister) {
    for (int i = 0; i < g_cTemplates; i++) {
        const CFactoryTemplate* pT = &g_Templates[i];
        // The threading model and server type come from the defaults in the declaration, "Both"
        // and "InprocServer32". Removal needs only the class id.
        HRESULT hr = bRegister ? AMovieSetupRegisterServer(*pT->m_ClsID, pT->m_Name, szFileName)
                               : AMovieSetupUnregisterServer(*pT->m_ClsID);
        if (FAILED(hr))
            return hr;
    }
    return NOERROR;
}
