// WriteRegistryValues and RemoveRegistryValues: each value read before it is written (a value
// that keeps another program's is left where one is there) and before it is removed (only
// while it is what we wrote); empty keys removed from the deepest up.
#include "platform/com/registry_table.h"

#include <cstring>

namespace {

const wchar_t* ValueName(const RegistryValue& v) {
    return v.name.empty() ? nullptr : v.name.c_str();
}

// What `v.name` of `v.key` holds now, compared with what the table says we write.
bool IsOurs(const RegistryValue& v) {
    HKEY hkey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, v.key.c_str(), 0, KEY_QUERY_VALUE, &hkey) !=
        ERROR_SUCCESS)
        return false;
    if (v.kind == RegistryValue::KeyOnly) {
        RegCloseKey(hkey);
        return true;
    }
    wchar_t buffer[1024] = {};
    DWORD bytes = sizeof(buffer) - sizeof(wchar_t);
    DWORD type = REG_NONE;
    const LONG rc = RegQueryValueExW(hkey, ValueName(v), nullptr, &type,
                                     reinterpret_cast<BYTE*>(buffer), &bytes);
    RegCloseKey(hkey);
    if (rc != ERROR_SUCCESS)
        return false;
    switch (v.kind) {
        case RegistryValue::Text:
            return type == REG_SZ && v.text == buffer;
        case RegistryValue::Number: {
            DWORD number = 0;
            std::memcpy(&number, buffer, sizeof(number));
            return type == REG_DWORD && bytes == sizeof(DWORD) && number == v.number;
        }
        case RegistryValue::Marker:
            return type == REG_NONE && bytes == 0;
        case RegistryValue::KeyOnly:
            break;
    }
    return false;
}

// Whether `v.name` of `v.key` holds any value (or, for a key, whether the key is there).
bool Exists(const RegistryValue& v) {
    HKEY hkey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, v.key.c_str(), 0, KEY_QUERY_VALUE, &hkey) !=
        ERROR_SUCCESS)
        return false;
    const bool exists =
        v.kind == RegistryValue::KeyOnly ||
        RegQueryValueExW(hkey, ValueName(v), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(hkey);
    return exists;
}

HRESULT Write(const RegistryValue& v) {
    if (!v.replaces && Exists(v))
        return S_OK;
    HKEY hkey = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, v.key.c_str(), 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &hkey, nullptr);
    if (rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);
    switch (v.kind) {
        case RegistryValue::Text:
            rc = RegSetValueExW(hkey, ValueName(v), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(v.text.c_str()),
                                static_cast<DWORD>((v.text.size() + 1) * sizeof(wchar_t)));
            break;
        case RegistryValue::Number:
            rc = RegSetValueExW(hkey, ValueName(v), 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&v.number), sizeof(DWORD));
            break;
        case RegistryValue::Marker:
            rc = RegSetValueExW(hkey, ValueName(v), 0, REG_NONE, nullptr, 0);
            break;
        case RegistryValue::KeyOnly:
            break;
    }
    RegCloseKey(hkey);
    return HRESULT_FROM_WIN32(rc);
}

// Removes `key` when it holds no value and no subkey, then its parents down to the first
// `stop` characters of the path on the same terms.
void RemoveEmptyKeys(std::wstring key, std::size_t stop) {
    while (key.size() > stop) {
        HKEY hkey = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &hkey) !=
            ERROR_SUCCESS)
            return;
        DWORD subkeys = 0;
        DWORD values = 0;
        const LONG rc = RegQueryInfoKeyW(hkey, nullptr, nullptr, nullptr, &subkeys, nullptr,
                                         nullptr, &values, nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(hkey);
        if (rc != ERROR_SUCCESS || subkeys != 0 || values != 0 ||
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str()) != ERROR_SUCCESS)
            return;
        const std::size_t slash = key.rfind(L'\\');
        if (slash == std::wstring::npos)
            return;
        key.resize(slash);
    }
}

}  // namespace

HRESULT WriteRegistryValues(const std::vector<RegistryValue>& values) {
    for (const RegistryValue& v : values) {
        const HRESULT hr = Write(v);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

void RemoveRegistryValues(const std::vector<RegistryValue>& values) {
    for (const RegistryValue& v : values) {
        if (v.kind == RegistryValue::KeyOnly || !IsOurs(v))
            continue;
        HKEY hkey = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, v.key.c_str(), 0, KEY_SET_VALUE, &hkey) !=
            ERROR_SUCCESS)
            continue;
        RegDeleteValueW(hkey, ValueName(v));
        RegCloseKey(hkey);
    }
    // Each walk goes up from its key, so a parent left by an earlier walk (its subkey still
    // there then) goes with the walk from that subkey.
    for (auto v = values.rbegin(); v != values.rend(); ++v) RemoveEmptyKeys(v->key, v->kept);
}
