// RegisterShellHandlers: one table of every value written, each with its key, name, data and
// whether it replaces another program's; registering walks it forwards, unregistering takes
// away what is still ours and then the keys that are left empty, deepest first.
#include "shell/shell_registration.h"

#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "shell/shell_ids.h"

namespace apeshell {

namespace {

const wchar_t* const kExtensions[] = {L".ape", L".mac"};

const wchar_t kPropertyHandlersKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers\\";
// The shell's category of thumbnail handlers: IThumbnailProvider's identifier.
const wchar_t kAssociationsKey[] = L"SystemFileAssociations\\";
const wchar_t kThumbnailShellEx[] = L"\\ShellEx\\{e357fccd-a995-4576-b01f-234630154e96}";

// The property lists Explorer shows: every property the handler gives in the details pane,
// the main ones in the preview pane, a few in the tooltip.
const wchar_t kFullDetails[] =
    L"prop:System.PropGroup.Description;System.Title;System.Music.Artist;"
    L"System.Music.AlbumArtist;System.Music.AlbumTitle;System.Music.Genre;"
    L"System.Music.TrackNumber;System.Media.Year;System.Music.Composer;System.Music.PartOfSet;"
    L"System.Comment;System.Copyright;System.PropGroup.Audio;System.Media.Duration;"
    L"System.Audio.EncodingBitrate;System.Audio.SampleRate;System.Audio.SampleSize;"
    L"System.Audio.ChannelCount;System.Audio.Format;System.Audio.IsVariableBitRate;"
    L"System.PropGroup.FileSystem;System.ItemNameDisplay;System.ItemTypeText;"
    L"System.ItemFolderPathDisplay;System.Size;System.DateCreated;System.DateModified";
const wchar_t kPreviewDetails[] =
    L"prop:System.Music.Artist;System.Music.AlbumTitle;System.Music.Genre;"
    L"System.Media.Duration;System.Media.Year;System.Music.TrackNumber;"
    L"System.Audio.EncodingBitrate;System.Size;System.DateModified";
const wchar_t kInfoTip[] =
    L"prop:System.ItemTypeText;System.Music.Artist;System.Music.AlbumTitle;"
    L"System.Media.Duration;System.Size";

struct Value {
    HKEY root;
    std::wstring key;
    const wchar_t* name;  // null: the key's default value
    std::wstring data;
    bool replaces;     // a handler of ours takes the place of another program's
    std::size_t kept;  // how much of the key's path stays when its keys are left empty
};

std::wstring GuidText(REFGUID guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

// Every value registration writes, for both extensions.
std::vector<Value> Values() {
    const std::wstring properties = GuidText(CLSID_QuillfenApePropertyHandler);
    const std::wstring thumbnails = GuidText(CLSID_QuillfenApeThumbnailHandler);
    std::vector<Value> values;
    // The PropertyHandlers and SystemFileAssociations keys are the system's; an extension's
    // own key goes once it is empty.
    const std::size_t handlers = std::wcslen(kPropertyHandlersKey) - 1;
    const std::size_t associations = std::wcslen(kAssociationsKey) - 1;
    for (const wchar_t* ext : kExtensions) {
        const std::wstring type = kAssociationsKey + std::wstring(ext);
        values.push_back({HKEY_LOCAL_MACHINE, kPropertyHandlersKey + std::wstring(ext), nullptr,
                          properties, true, handlers});
        values.push_back({HKEY_CLASSES_ROOT, ext + std::wstring(kThumbnailShellEx), nullptr,
                          thumbnails, true, 0});
        values.push_back({HKEY_CLASSES_ROOT, ext, L"PerceivedType", L"audio", false, 0});
        values.push_back({HKEY_CLASSES_ROOT, ext, L"Content Type", L"audio/x-ape", false, 0});
        values.push_back(
            {HKEY_CLASSES_ROOT, type, L"FullDetails", kFullDetails, false, associations});
        values.push_back(
            {HKEY_CLASSES_ROOT, type, L"PreviewDetails", kPreviewDetails, false, associations});
        values.push_back({HKEY_CLASSES_ROOT, type, L"InfoTip", kInfoTip, false, associations});
    }
    return values;
}

// The string value `name` of `key`; false when there is none (or it is no string).
bool ReadString(HKEY root, const std::wstring& key, const wchar_t* name, std::wstring* data) {
    HKEY hkey = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &hkey) != ERROR_SUCCESS)
        return false;
    wchar_t buffer[1024] = {};
    DWORD bytes = sizeof(buffer) - sizeof(wchar_t);
    DWORD type = 0;
    const LONG rc =
        RegQueryValueExW(hkey, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
    RegCloseKey(hkey);
    if (rc != ERROR_SUCCESS || type != REG_SZ)
        return false;
    *data = buffer;
    return true;
}

HRESULT Write(const Value& v) {
    std::wstring existing;
    if (!v.replaces && ReadString(v.root, v.key, v.name, &existing))
        return S_OK;
    HKEY hkey = nullptr;
    LONG rc = RegCreateKeyExW(v.root, v.key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_SET_VALUE, nullptr, &hkey, nullptr);
    if (rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);
    rc = RegSetValueExW(hkey, v.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.data.c_str()),
                        static_cast<DWORD>((v.data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(hkey);
    return HRESULT_FROM_WIN32(rc);
}

// Removes `key` when it holds no value and no subkey, then its parents up to `stop` (the
// part of the path that stays) on the same terms.
void RemoveEmptyKeys(HKEY root, std::wstring key, std::size_t stop) {
    while (key.size() > stop) {
        HKEY hkey = nullptr;
        if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &hkey) != ERROR_SUCCESS)
            return;
        DWORD subkeys = 0;
        DWORD values = 0;
        const LONG rc = RegQueryInfoKeyW(hkey, nullptr, nullptr, nullptr, &subkeys, nullptr,
                                         nullptr, &values, nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(hkey);
        if (rc != ERROR_SUCCESS || subkeys != 0 || values != 0 ||
            RegDeleteKeyW(root, key.c_str()) != ERROR_SUCCESS)
            return;
        const std::size_t slash = key.rfind(L'\\');
        if (slash == std::wstring::npos)
            return;
        key.resize(slash);
    }
}

void Remove(const Value& v) {
    std::wstring existing;
    if (!ReadString(v.root, v.key, v.name, &existing) || existing != v.data)
        return;
    HKEY hkey = nullptr;
    if (RegOpenKeyExW(v.root, v.key.c_str(), 0, KEY_SET_VALUE, &hkey) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(hkey, v.name);
    RegCloseKey(hkey);
}

}  // namespace

HRESULT RegisterShellHandlers(BOOL bRegister) {
    try {
        const std::vector<Value> values = Values();
        if (bRegister) {
            for (const Value& v : values) {
                const HRESULT hr = Write(v);
                if (FAILED(hr))
                    return hr;
            }
            return S_OK;
        }
        for (const Value& v : values) Remove(v);
        for (const Value& v : values) RemoveEmptyKeys(v.root, v.key, v.kept);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace apeshell
