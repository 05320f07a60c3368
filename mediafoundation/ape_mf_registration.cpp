// RegisterApeByteStreamHandler: each extension or MIME type is a key under ByteStreamHandlers
// whose values name handler classes (the value name, data a description). Other handlers may
// share a key, so removing takes our value only, and the key when nothing else is left in it.
#include "mediafoundation/ape_mf_registration.h"

#include <cwchar>
#include <string>

#include "mediafoundation/ape_mf_ids.h"

namespace apemf {

namespace {

const wchar_t kHandlersKey[] = L"Software\\Microsoft\\Windows Media Foundation\\ByteStreamHandlers";
// Current files, files of older versions, link files, and the MIME types of APE audio.
const wchar_t* const kNames[] = {L".ape", L".mac", L".apl", L"audio/x-ape", L"audio/ape"};

HRESULT Register(HKEY handlers, const wchar_t* name, const wchar_t* clsid) {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(handlers, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                              nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);
    const DWORD bytes =
        static_cast<DWORD>((std::wcslen(kApeByteStreamHandlerName) + 1) * sizeof(wchar_t));
    rc = RegSetValueExW(key, clsid, 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(kApeByteStreamHandlerName), bytes);
    RegCloseKey(key);
    return HRESULT_FROM_WIN32(rc);
}

void Unregister(HKEY handlers, const wchar_t* name, const wchar_t* clsid) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(handlers, name, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(key, clsid);
    DWORD subkeys = 0;
    DWORD values = 0;
    const bool empty =
        RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                         nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
        subkeys == 0 && values == 0;
    RegCloseKey(key);
    if (empty)
        RegDeleteKeyW(handlers, name);
}

}  // namespace

HRESULT RegisterApeByteStreamHandler(bool registering) {
    wchar_t clsid[40];
    if (StringFromGUID2(CLSID_QuillfenApeByteStreamHandler, clsid, 40) == 0)
        return E_FAIL;
    HKEY handlers = nullptr;
    const LONG rc = registering ? RegCreateKeyExW(HKEY_LOCAL_MACHINE, kHandlersKey, 0, nullptr,
                                                  REG_OPTION_NON_VOLATILE, KEY_CREATE_SUB_KEY,
                                                  nullptr, &handlers, nullptr)
                                : RegOpenKeyExW(HKEY_LOCAL_MACHINE, kHandlersKey, 0,
                                                KEY_ENUMERATE_SUB_KEYS | DELETE, &handlers);
    if (rc != ERROR_SUCCESS)
        return registering ? HRESULT_FROM_WIN32(rc) : S_OK;
    HRESULT hr = S_OK;
    for (const wchar_t* name : kNames) {
        if (!registering)
            Unregister(handlers, name, clsid);
        else if (SUCCEEDED(hr))
            hr = Register(handlers, name, clsid);
    }
    RegCloseKey(handlers);
    return hr;
}

}  // namespace apemf
