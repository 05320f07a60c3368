// DllRegisterServer and DllUnregisterServer: the base registration (both class keys and
// filter-mapper entries), then the source-filter keys of the ".ape", ".mac" and ".apl"
// extensions, the check bytes that give APE files our stream subtype, a file type entry of
// Windows Media Player and the Media Foundation byte stream handler's values (only where the
// system has Media Foundation); and the shell handlers' keys (shell/shell_registration.h).
// Only a failure of the base registration or of the shell handlers' keys is reported.
#include <cstdio>
#include <cstring>
#include <string>

#include "filter/ape_filter_ids.h"
#include "mediafoundation/ape_mf_ids.h"
#include "mediafoundation/ape_mf_registration.h"
#include "mediafoundation/mf_runtime.h"
#include "platform/com/registration.h"
#include "platform/com/wide_text.h"
#include "platform/dshow/filter_registration.h"
#include "shell/shell_registration.h"

namespace {

const char kExtensionKeyFormat[] = "Media Type\\Extensions\\%s";
// Current files, files of older versions, and link files that name a range of either.
const char* const kExtensions[] = {".ape", ".mac", ".apl"};
const char kSourceFilterValue[] = "Source Filter";
const char kPlayerTypesKey[] = "SOFTWARE\\Microsoft\\MediaPlayer\\Player\\Extensions\\Types";
const char kPlayerDescriptionsKey[] =
    "SOFTWARE\\Microsoft\\MediaPlayer\\Player\\Extensions\\Descriptions";
const char kPlayerMuiDescriptionsKey[] =
    "SOFTWARE\\Microsoft\\MediaPlayer\\Player\\Extensions\\MUIDescriptions";
// A stream reader gives a file our subtype when its first four bytes are the signature
// "MAC " (offset, length, no mask, the bytes in hex), and names the system's file reader as
// the source of such files. Files whose signature stands later (behind an ID3v2 tag) get
// another subtype or none; the parser looks for the signature itself.
const char kCheckBytesName[] = "0";
const char kCheckBytes[] = "0,4,,4D414320";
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

void ExtensionKeyName(const char* extension, char (&keyName)[64]) {
    std::snprintf(keyName, sizeof(keyName), kExtensionKeyFormat, extension);
}

// The registry form of a GUID (38 characters in braces, all ASCII); false when it cannot be
// made.
bool GuidText(REFGUID guid, char (&text)[40]) {
    WCHAR wide[40];
    if (StringFromGUID2(guid, wide, 40) == 0)
        return false;
    const std::string narrow = Utf8FromWide(wide);
    if (narrow.empty() || narrow.size() >= sizeof(text))
        return false;
    std::memcpy(text, narrow.c_str(), narrow.size() + 1);
    return true;
}

// "Media Type\{MEDIATYPE_Stream}\{our subtype}"; false when it cannot be made.
bool CheckBytesKeyName(char (&keyName)[128]) {
    char major[40];
    char minor[40];
    if (!GuidText(MEDIATYPE_Stream, major) || !GuidText(MEDIASUBTYPE_QuillfenApe, minor))
        return false;
    std::snprintf(keyName, sizeof(keyName), "Media Type\\%s\\%s", major, minor);
    return true;
}

void RegisterExtension(const char* extension) {
    char keyName[64];
    ExtensionKeyName(extension, keyName);
    HKEY hkey = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, &hkey, nullptr) != ERROR_SUCCESS)
        return;
    char clsidText[40];
    if (GuidText(CLSID_QuillfenApeSource, clsidText))
        SetString(hkey, kSourceFilterValue, clsidText);
    RegCloseKey(hkey);
}

void RegisterCheckBytes() {
    char keyName[128];
    char readerText[40];
    if (!CheckBytesKeyName(keyName) || !GuidText(CLSID_AsyncReader, readerText))
        return;
    HKEY hkey = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, &hkey, nullptr) != ERROR_SUCCESS)
        return;
    SetString(hkey, kCheckBytesName, kCheckBytes);
    SetString(hkey, kSourceFilterValue, readerText);
    RegCloseKey(hkey);
}

void SetPlayerDescription(const char* keyName, const char* valueName, const char* text) {
    HKEY hkey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_SET_VALUE, &hkey) != ERROR_SUCCESS)
        return;
    SetString(hkey, valueName, text);
    RegCloseKey(hkey);
}

// Adds "*.ape" as the next numbered file type, unless some type already names it.
void RegisterPlayerFileType() {
    HKEY hTypes = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPlayerTypesKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                      &hTypes) != ERROR_SUCCESS)
        return;

    bool registered = false;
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
        if (std::strstr(reinterpret_cast<const char*>(data), kFilePattern) != nullptr)
            registered = true;
        std::memcpy(lastName, name, sizeof(lastName));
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
    for (const char* extension : kExtensions) RegisterExtension(extension);
    RegisterCheckBytes();
    RegisterPlayerFileType();
    // Without Media Foundation (an N edition of Windows without the Media Feature Pack) the
    // byte stream handler could make no source: neither its class nor its values are written,
    // and the filters and the shell handlers are registered as everywhere.
    if (apemf::mf::Available())
        apemf::RegisterApeByteStreamHandler(true);
    else
        AMovieSetupUnregisterServer(apemf::CLSID_QuillfenApeByteStreamHandler);
    hr = apeshell::RegisterShellHandlers(TRUE);
    // A registration that fails half-way takes back what it wrote.
    if (FAILED(hr))
        DllUnregisterServer();
    return hr;
}

STDAPI DllUnregisterServer() {
    // Our keys go even when the base part fails (its filter mapper not there), which it reports.
    const HRESULT hr = AMovieDllRegisterServer2(FALSE);
    for (const char* extension : kExtensions) {
        char keyName[64];
        ExtensionKeyName(extension, keyName);
        RegDeleteKeyA(HKEY_CLASSES_ROOT, keyName);
    }
    // Only our subtype's key: the stream type's key is the system's.
    char checkBytesKey[128];
    if (CheckBytesKeyName(checkBytesKey))
        RegDeleteKeyA(HKEY_CLASSES_ROOT, checkBytesKey);
    apemf::RegisterApeByteStreamHandler(false);
    const HRESULT hrShell = apeshell::RegisterShellHandlers(FALSE);
    return FAILED(hr) ? hr : hrShell;
}
