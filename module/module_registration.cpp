// DllRegisterServer and DllUnregisterServer: the base registration (the class keys and
// filter-mapper entries), then, all under HKEY_LOCAL_MACHINE by name, the source-filter keys of
// the ".ape", ".mac" and ".apl" extensions, the check bytes that give APE files our stream
// subtype, classic Windows Media Player's keys for the extensions and its older file type
// entry, the Media Foundation byte stream handler's values (only where the system has Media
// Foundation) and the shell handlers' keys (shell/shell_registration.h); then the shell is
// told that file types changed. Unregistering removes what is still as we wrote it. Only a
// failure of the base registration or of the shell handlers' keys is reported.
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "filter/ape_filter_ids.h"
#include "mediafoundation/ape_mf_ids.h"
#include "mediafoundation/ape_mf_registration.h"
#include "mediafoundation/mf_runtime.h"
#include "module/module_resources.h"
#include "platform/com/registration.h"
#include "platform/com/registry_table.h"
#include "platform/dshow/filter_registration.h"
#include "shell/shell_registration.h"

namespace {

const wchar_t kClasses[] = L"Software\\Classes";
const wchar_t kExtensionsKey[] = L"Software\\Classes\\Media Type\\Extensions";
// Current files, files of older versions, and link files that name a range of either.
const wchar_t* const kExtensions[] = {L".ape", L".mac", L".apl"};
const wchar_t kSourceFilterValue[] = L"Source Filter";
// Classic Windows Media Player plays an extension without asking, and files it in its library
// under audio, when its extension key allows it (Permissions: 1 play, 2 folder drop, 4 media
// CD, 8 library) and names the way to render it (Runtime 7: DirectShow), and its library's
// list gives the extension (without its dot) the type audio.
const wchar_t kMicrosoft[] = L"Software\\Microsoft";
const wchar_t kPlayerExtensionsKey[] = L"Software\\Microsoft\\Multimedia\\WMPlayer\\Extensions";
const wchar_t kLibraryExtensionsKey[] = L"Software\\Microsoft\\MediaPlayer\\MLS\\Extensions";
constexpr DWORD kPlayerPermissions = 1 | 2 | 4 | 8;
constexpr DWORD kPlayerRuntimeDirectShow = 7;
// The file type of APE audio: its name in Explorer's Type column, and its icon; offered for
// each extension through OpenWithProgids, with the player under "Open with".
const wchar_t kProgId[] = L"Quillfen.APEAudio";
const wchar_t kTypeName[] = L"APE audio file";
const wchar_t kPlayerProgram[] = L"wmplayer.exe";
// The player's older list of file types for its Open dialog: numbered values.
const char kPlayerTypesKey[] = "SOFTWARE\\Microsoft\\MediaPlayer\\Player\\Extensions\\Types";
const char kPlayerDescriptionsKey[] =
    "SOFTWARE\\Microsoft\\MediaPlayer\\Player\\Extensions\\Descriptions";
const char kPlayerMuiDescriptionsKey[] =
    "SOFTWARE\\Microsoft\\MediaPlayer\\Player\\Extensions\\MUIDescriptions";
// A stream reader gives a file our subtype when its first four bytes are the signature
// "MAC " (offset, length, no mask, the bytes in hex), and names the system's file reader as
// the source of such files. Files whose signature stands later (behind an ID3v2 tag) get
// another subtype or none; the parser looks for the signature itself.
const wchar_t kCheckBytesName[] = L"0";
const wchar_t kCheckBytes[] = L"0,4,,4D414320";
const char kFilePattern[] = "*.ape";
const char kDescription[] = "APE Audio Files (*.ape)";
const char kMuiDescription[] = "APE Audio Files";

void SetString(HKEY hkey, const char* name, const char* value) {
    RegSetValueExA(hkey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>(std::strlen(value) + 1));
}

// The value of the leading decimal digits of a value name; 0 when it starts otherwise.
long LeadingNumber(const char* text) {
    long number = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; p++) {
        if (number > 100000000L)
            break;
        number = number * 10 + (*p - '0');
    }
    return number;
}

std::wstring GuidText(REFGUID guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

RegistryValue Text(std::wstring key, std::wstring name, std::wstring text, const wchar_t* kept) {
    RegistryValue v;
    v.key = std::move(key);
    v.name = std::move(name);
    v.text = std::move(text);
    v.replaces = true;
    v.kept = std::wcslen(kept);
    return v;
}

RegistryValue Number(std::wstring key, std::wstring name, DWORD number, const wchar_t* kept) {
    RegistryValue v;
    v.key = std::move(key);
    v.name = std::move(name);
    v.kind = RegistryValue::Number;
    v.number = number;
    v.kept = std::wcslen(kept);
    return v;
}

// The module's own icon, as a file type names it: "path,-identifier"; empty when the path
// cannot be had.
std::wstring ModuleIcon() {
    WCHAR path[MAX_PATH];
    if (FAILED(ModuleFileName(path)))
        return std::wstring();
    return std::wstring(path) + L",-" + std::to_wstring(QAPE_MODULE_ICON);
}

// The filters' values beside their class keys, the file type and the player's, under
// HKEY_LOCAL_MACHINE.
std::vector<RegistryValue> Values() {
    std::vector<RegistryValue> values;
    const std::wstring source = GuidText(CLSID_QuillfenApeSource);
    // The file type: a ProgID of ours, whole.
    const std::wstring type = std::wstring(kClasses) + L"\\" + kProgId;
    values.push_back(Text(type, L"", kTypeName, kClasses));
    const std::wstring icon = ModuleIcon();
    if (!icon.empty())
        values.push_back(Text(type + L"\\DefaultIcon", L"", icon, kClasses));
    for (const wchar_t* ext : kExtensions) {
        const std::wstring key = std::wstring(kClasses) + L"\\" + ext;
        // The extension names our type and its perceived type unless another program named
        // its own; Explorer offers ours beside another through OpenWithProgids.
        RegistryValue named = Text(key, L"", kProgId, kClasses);
        named.replaces = false;
        values.push_back(named);
        RegistryValue perceived = Text(key, L"PerceivedType", L"audio", kClasses);
        perceived.replaces = false;
        values.push_back(perceived);
        RegistryValue offered = Text(key + L"\\OpenWithProgids", kProgId, L"", kClasses);
        offered.kind = RegistryValue::Marker;
        values.push_back(offered);
        RegistryValue openWith =
            Text(key + L"\\OpenWithList\\" + kPlayerProgram, L"", L"", kClasses);
        openWith.kind = RegistryValue::KeyOnly;
        values.push_back(openWith);
        // Ours replaces another source filter: registering the module asks for it.
        values.push_back(Text(std::wstring(kExtensionsKey) + L"\\" + ext, kSourceFilterValue,
                              source, kExtensionsKey));
        // The player's values are added only where it has none of its own.
        const std::wstring player = std::wstring(kPlayerExtensionsKey) + L"\\" + ext;
        values.push_back(Number(player, L"Permissions", kPlayerPermissions, kPlayerExtensionsKey));
        values.push_back(
            Number(player, L"Runtime", kPlayerRuntimeDirectShow, kPlayerExtensionsKey));
        RegistryValue library = Text(kLibraryExtensionsKey, ext + 1, L"audio", kMicrosoft);
        library.replaces = false;
        values.push_back(library);
    }
    // "Media Type\{MEDIATYPE_Stream}\{our subtype}": the stream type's key is the system's.
    const std::wstring streamKey =
        std::wstring(kClasses) + L"\\Media Type\\" + GuidText(MEDIATYPE_Stream);
    const std::wstring checkKey = streamKey + L"\\" + GuidText(MEDIASUBTYPE_QuillfenApe);
    values.push_back(Text(checkKey, kCheckBytesName, kCheckBytes, streamKey.c_str()));
    values.push_back(
        Text(checkKey, kSourceFilterValue, GuidText(CLSID_AsyncReader), streamKey.c_str()));
    return values;
}

void SetPlayerDescription(const char* keyName, const char* valueName, const char* text) {
    HKEY hkey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_SET_VALUE, &hkey) != ERROR_SUCCESS)
        return;
    SetString(hkey, valueName, text);
    RegCloseKey(hkey);
}

// The string `name` of `keyName`, or an empty string.
std::string ReadPlayerString(const char* keyName, const char* name) {
    HKEY hkey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_QUERY_VALUE, &hkey) != ERROR_SUCCESS)
        return std::string();
    char data[257] = {};
    DWORD length = 256;
    DWORD type = 0;
    const LONG rc =
        RegQueryValueExA(hkey, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &length);
    RegCloseKey(hkey);
    return rc == ERROR_SUCCESS && type == REG_SZ ? std::string(data) : std::string();
}

// Removes `name` of `keyName` while it is still `ours`.
void RemovePlayerString(const char* keyName, const char* name, const char* ours) {
    if (ReadPlayerString(keyName, name) != ours)
        return;
    HKEY hkey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_SET_VALUE, &hkey) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(hkey, name);
    RegCloseKey(hkey);
}

// Adds "*.ape" as the next numbered file type, unless some type already names it; with
// `registering` false, removes the numbered type that is exactly ours and its descriptions,
// each while it is still as we wrote it.
void RegisterPlayerFileType(bool registering) {
    HKEY hTypes = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPlayerTypesKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                      &hTypes) != ERROR_SUCCESS)
        return;

    bool registered = false;
    std::string ours;
    char lastName[256] = "";
    for (DWORD index = 0;; index++) {
        char name[256];
        BYTE data[257];  // one more than offered, for the terminating zero
        DWORD nameLength = 256;
        DWORD dataLength = 256;
        DWORD type = 0;
        if (RegEnumValueA(hTypes, index, name, &nameLength, nullptr, &type, data, &dataLength) !=
            ERROR_SUCCESS)
            break;
        name[nameLength < 256 ? nameLength : 255] = '\0';
        data[dataLength < 256 ? dataLength : 256] = '\0';
        const char* text = reinterpret_cast<const char*>(data);
        if (std::strstr(text, kFilePattern) != nullptr)
            registered = true;
        if (type == REG_SZ && std::strcmp(text, kFilePattern) == 0 &&
            ReadPlayerString(kPlayerDescriptionsKey, name) == kDescription)
            ours = name;
        std::memcpy(lastName, name, sizeof(lastName));
    }
    if (!registering) {
        RegCloseKey(hTypes);
        if (!ours.empty()) {
            RemovePlayerString(kPlayerTypesKey, ours.c_str(), kFilePattern);
            RemovePlayerString(kPlayerDescriptionsKey, ours.c_str(), kDescription);
            RemovePlayerString(kPlayerMuiDescriptionsKey, ours.c_str(), kMuiDescription);
        }
        return;
    }
    if (registered) {
        RegCloseKey(hTypes);
        return;
    }

    char valueName[16];
    std::snprintf(valueName, sizeof(valueName), "%d",
                  static_cast<int>(LeadingNumber(lastName) + 1));
    SetString(hTypes, valueName, kFilePattern);
    RegCloseKey(hTypes);

    SetPlayerDescription(kPlayerDescriptionsKey, valueName, kDescription);
    SetPlayerDescription(kPlayerMuiDescriptionsKey, valueName, kMuiDescription);
}

}  // namespace

STDAPI DllRegisterServer() {
    HRESULT hr = AMovieDllRegisterServer2(TRUE);
    if (FAILED(hr))
        return hr;
    try {
        WriteRegistryValues(Values());
    } catch (const std::bad_alloc&) {
        DllUnregisterServer();
        return E_OUTOFMEMORY;
    }
    RegisterPlayerFileType(true);
    // Without Media Foundation (an N edition of Windows without the Media Feature Pack) the
    // byte stream handler could make no source: neither its class nor its values are written,
    // and the filters and the shell handlers are registered as everywhere.
    // What an earlier registration with Media Foundation wrote of it goes.
    if (apemf::mf::Available()) {
        apemf::RegisterApeByteStreamHandler(true);
    } else {
        apemf::RegisterApeByteStreamHandler(false);
        AMovieSetupUnregisterServer(apemf::CLSID_QuillfenApeByteStreamHandler);
    }
    hr = apeshell::RegisterShellHandlers(TRUE);
    // A registration that fails half-way takes back what it wrote.
    if (FAILED(hr)) {
        DllUnregisterServer();
        return hr;
    }
    // Explorer reads file types and handlers again only when told.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return hr;
}

STDAPI DllUnregisterServer() {
    // Our keys go even when the base part fails (its filter mapper not there), which it reports.
    const HRESULT hr = AMovieDllRegisterServer2(FALSE);
    try {
        RemoveRegistryValues(Values());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    RegisterPlayerFileType(false);
    apemf::RegisterApeByteStreamHandler(false);
    const HRESULT hrShell = apeshell::RegisterShellHandlers(FALSE);
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return FAILED(hr) ? hr : hrShell;
}
