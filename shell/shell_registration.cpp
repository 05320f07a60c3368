// RegisterShellHandlers: one table of every value of the handlers' that Explorer reads
// (platform/com/registry_table.h): the handlers for .ape and .mac files and their approval,
// the content type, the property lists and the kinds that searches use. Registering walks it
// forwards; unregistering takes away what is still ours, then the keys left empty.
#include "shell/shell_registration.h"

#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "platform/com/registry_table.h"
#include "shell/shell_ids.h"

namespace apeshell {

namespace {

// The extensions the handlers read.
const wchar_t* const kHandledExtensions[] = {L".ape", L".mac"};

const wchar_t kClasses[] = L"Software\\Classes";
const wchar_t kPropertyHandlersKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers";
// The shell's category of thumbnail handlers: IThumbnailProvider's identifier.
const wchar_t kThumbnailShellEx[] = L"\\ShellEx\\{e357fccd-a995-4576-b01f-234630154e96}";
const wchar_t kAssociations[] = L"Software\\Classes\\SystemFileAssociations";
// Explorer runs the handlers of this list where an administrator allows only approved ones.
// It and the list of kinds below are the system's keys: they stay when left empty.
const wchar_t kApproved[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
// The kind of each extension, by which a search for kind:music finds the files.
const wchar_t kKindMap[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\KindMap";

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

std::wstring GuidText(REFGUID guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

RegistryValue Text(std::wstring key, std::wstring name, std::wstring text, bool replaces,
                   const wchar_t* kept) {
    RegistryValue v;
    v.key = std::move(key);
    v.name = std::move(name);
    v.text = std::move(text);
    v.replaces = replaces;
    v.kept = std::wcslen(kept);
    return v;
}

// Every value registration writes.
std::vector<RegistryValue> Values() {
    const std::wstring properties = GuidText(CLSID_QuillfenApePropertyHandler);
    const std::wstring thumbnails = GuidText(CLSID_QuillfenApeThumbnailHandler);
    std::vector<RegistryValue> values;
    for (const wchar_t* ext : kHandledExtensions) {
        const std::wstring key = std::wstring(kClasses) + L"\\" + ext;
        const std::wstring associations = std::wstring(kAssociations) + L"\\" + ext;
        values.push_back(Text(key, L"Content Type", L"audio/x-ape", false, kClasses));
        values.push_back(Text(std::wstring(kPropertyHandlersKey) + L"\\" + ext, L"", properties,
                              true, kPropertyHandlersKey));
        values.push_back(Text(key + kThumbnailShellEx, L"", thumbnails, true, kClasses));
        values.push_back(Text(associations, L"FullDetails", kFullDetails, false, kAssociations));
        values.push_back(
            Text(associations, L"PreviewDetails", kPreviewDetails, false, kAssociations));
        values.push_back(Text(associations, L"InfoTip", kInfoTip, false, kAssociations));
        values.push_back(Text(kKindMap, ext, L"music", false, kKindMap));
    }
    values.push_back(
        Text(kApproved, properties, L"Quillfen APE Property Handler", true, kApproved));
    values.push_back(
        Text(kApproved, thumbnails, L"Quillfen APE Thumbnail Handler", true, kApproved));
    return values;
}

}  // namespace

HRESULT RegisterShellHandlers(BOOL bRegister) {
    try {
        const std::vector<RegistryValue> values = Values();
        if (bRegister)
            return WriteRegistryValues(values);
        RemoveRegistryValues(values);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace apeshell
