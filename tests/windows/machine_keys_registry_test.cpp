// Registration as regsvr32 does it, for what players and Explorer read besides the filters:
// every key machine-wide under HKLM\Software\Classes and the other HKLM keys by name, with a
// user's own HKCU\Software\Classes\.ape left as it was; classic Windows Media Player's keys
// (its extension keys, its library's list, the perceived type); the file type "APE audio
// file" with the module's icon through OpenWithProgids, the player under "Open with", the
// kinds for searches and the handlers' approval. Unregistering removes what is still ours
// and leaves what another program set or changed since: an extension's default value, a
// changed value, another source filter for an extension. Run in the prefix of the build's
// width, so in the 32-bit and in the 64-bit registry view.
#include <shlobj.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using testsupport::KeyExists;
using testsupport::Regsvr32;

const wchar_t kClasses[] = L"Software\\Classes\\";
const wchar_t kProgId[] = L"Quillfen.APEAudio";
const wchar_t kSourceClass[] = L"{3C843705-74FB-4F2E-8A37-4D153D373CF1}";
const wchar_t kPropertyClass[] = L"{D140A963-496D-4632-9369-E0BDCAC4DBD1}";
const wchar_t kThumbnailClass[] = L"{DD63C8E9-B38C-4EEF-8BE9-612E25D7E681}";
const wchar_t kPlayerExtensions[] = L"Software\\Microsoft\\Multimedia\\WMPlayer\\Extensions\\";
const wchar_t kLibraryExtensions[] = L"Software\\Microsoft\\MediaPlayer\\MLS\\Extensions";
const wchar_t kKindMap[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\KindMap";
const wchar_t kApproved[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
const wchar_t kMediaTypeExtensions[] = L"Software\\Classes\\Media Type\\Extensions\\";
const wchar_t kOtherClass[] = L"{00000000-1111-2222-3333-444444444444}";
const wchar_t* const kExtensions[] = {L".ape", L".mac", L".apl"};
const wchar_t kMissing[] = L"<missing>";

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

std::wstring Hklm(const std::wstring& key, const wchar_t* name) {
    return testsupport::ReadString(HKEY_LOCAL_MACHINE, key, name);
}

// A REG_DWORD value, or -1 where there is none of that type.
long long ReadNumber(const std::wstring& key, const wchar_t* name) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return -1;
    DWORD value = 0;
    DWORD bytes = sizeof(value);
    DWORD type = REG_NONE;
    const LONG rc =
        RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS && type == REG_DWORD ? static_cast<long long>(value) : -1;
}

// The type of a value, or -1 where there is none.
long ValueType(const std::wstring& key, const wchar_t* name) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return -1;
    DWORD type = REG_NONE;
    const LONG rc = RegQueryValueExW(h, name, nullptr, &type, nullptr, nullptr);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS ? static_cast<long>(type) : -1;
}

void WriteString(HKEY root, const std::wstring& key, const wchar_t* name, const wchar_t* value) {
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr));
    RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
}

void WriteNumber(const std::wstring& key, const wchar_t* name, DWORD value) {
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                                             KEY_WRITE, nullptr, &h, nullptr));
    RegSetValueExW(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(h);
}

// Every value and subkey below `key` of `root`, one line each, in the registry's order: what a
// key holds, to compare before and after.
void Dump(HKEY root, const std::wstring& key, std::wstring* out) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; i++) {
        wchar_t name[256];
        BYTE data[1024];
        DWORD nameLength = 256;
        DWORD bytes = sizeof(data);
        DWORD type = 0;
        if (RegEnumValueW(h, i, name, &nameLength, nullptr, &type, data, &bytes) != ERROR_SUCCESS)
            break;
        *out += key + L" [" + name + L"] " + std::to_wstring(type) + L":";
        for (DWORD b = 0; b < bytes; b++) *out += std::to_wstring(data[b]) + L",";
        *out += L"\n";
    }
    std::vector<std::wstring> subkeys;
    for (DWORD i = 0;; i++) {
        wchar_t name[256];
        DWORD nameLength = 256;
        if (RegEnumKeyExW(h, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        subkeys.push_back(name);
    }
    RegCloseKey(h);
    for (const std::wstring& sub : subkeys) {
        *out += key + L"\\" + sub + L"\n";
        Dump(root, key + L"\\" + sub, out);
    }
}

std::wstring DumpOf(HKEY root, const std::wstring& key) {
    std::wstring out;
    Dump(root, key, &out);
    return out;
}

void Clear() {
    for (const wchar_t* ext : kExtensions) {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(kClasses) + ext).c_str());
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(kPlayerExtensions) + ext).c_str());
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(kMediaTypeExtensions) + ext).c_str());
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\.ape");
}

class MachineKeysTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        ASSERT_EQ(0, Regsvr32(true));
        Clear();
    }
    void TearDown() override {
        Regsvr32(true);
        Clear();
        ModuleTest::TearDown();
    }
};

TEST_F(MachineKeysTest, AUsersOwnClassesKeyIsLeftAndOursAreMachineWide) {
    // The user's own file type for .ape, as a program installed for one user writes it.
    const std::wstring user = L"Software\\Classes\\.ape";
    WriteString(HKEY_CURRENT_USER, user, nullptr, L"UserPlayer.File");
    WriteString(HKEY_CURRENT_USER, user + L"\\OpenWithProgids", L"UserPlayer.File", L"");
    const std::wstring before = DumpOf(HKEY_CURRENT_USER, user);
    ASSERT_FALSE(before.empty());

    ASSERT_EQ(0, Regsvr32(false));
    EXPECT_EQ(before, DumpOf(HKEY_CURRENT_USER, user));
    EXPECT_FALSE(
        KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\" + std::wstring(kSourceClass)));
    const std::wstring machine = std::wstring(kClasses) + L".ape";
    EXPECT_EQ(kProgId, Hklm(machine, nullptr));
    EXPECT_EQ(REG_NONE, ValueType(machine + L"\\OpenWithProgids", kProgId));
    EXPECT_EQ(kSourceClass, Hklm(std::wstring(kMediaTypeExtensions) + L".ape", L"Source Filter"));
    for (const wchar_t* cls : {kSourceClass, kPropertyClass, kThumbnailClass}) {
        const std::wstring server =
            Hklm(std::wstring(kClasses) + L"CLSID\\" + cls + L"\\InprocServer32", nullptr);
        EXPECT_EQ(0, _wcsicmp(testsupport::ModulePath().c_str(), server.c_str())) << Narrow(cls);
    }

    ASSERT_EQ(0, Regsvr32(true));
    EXPECT_EQ(before, DumpOf(HKEY_CURRENT_USER, user));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, machine));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::wstring(kClasses) + L"CLSID\\" + kSourceClass));
}

TEST_F(MachineKeysTest, PlayerAndExplorerKeysAreWrittenAndRemoved) {
    ASSERT_EQ(0, Regsvr32(false));
    const std::wstring icon = Hklm(std::wstring(kClasses) + kProgId + L"\\DefaultIcon", nullptr);
    EXPECT_EQ(L"APE audio file", Hklm(std::wstring(kClasses) + kProgId, nullptr));
    EXPECT_EQ(0, _wcsicmp((testsupport::ModulePath() + L",-101").c_str(), icon.c_str()))
        << Narrow(icon);
    // The icon that names is in the module.
    EXPECT_NE(nullptr, FindResourceW(testsupport::Module(), MAKEINTRESOURCEW(101),
                                     MAKEINTRESOURCEW(14)));  // RT_GROUP_ICON
    for (const wchar_t* ext : kExtensions) {
        SCOPED_TRACE(Narrow(ext));
        const std::wstring key = std::wstring(kClasses) + ext;
        EXPECT_EQ(kProgId, Hklm(key, nullptr));
        EXPECT_EQ(L"audio", Hklm(key, L"PerceivedType"));
        EXPECT_EQ(REG_NONE, ValueType(key + L"\\OpenWithProgids", kProgId));
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, key + L"\\OpenWithList\\wmplayer.exe"));
        const std::wstring player = std::wstring(kPlayerExtensions) + ext;
        EXPECT_EQ(15, ReadNumber(player, L"Permissions"));
        EXPECT_EQ(7, ReadNumber(player, L"Runtime"));
        EXPECT_EQ(L"audio", Hklm(kLibraryExtensions, ext + 1));
    }
    EXPECT_EQ(L"music", Hklm(kKindMap, L".ape"));
    EXPECT_EQ(L"music", Hklm(kKindMap, L".mac"));
    EXPECT_EQ(L"Quillfen APE Property Handler", Hklm(kApproved, kPropertyClass));
    EXPECT_EQ(L"Quillfen APE Thumbnail Handler", Hklm(kApproved, kThumbnailClass));

    ASSERT_EQ(0, Regsvr32(true));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::wstring(kClasses) + kProgId));
    for (const wchar_t* ext : kExtensions) {
        SCOPED_TRACE(Narrow(ext));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::wstring(kClasses) + ext));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::wstring(kPlayerExtensions) + ext));
        EXPECT_EQ(kMissing, Hklm(kLibraryExtensions, ext + 1));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::wstring(kMediaTypeExtensions) + ext));
    }
    EXPECT_EQ(kMissing, Hklm(kKindMap, L".ape"));
    EXPECT_EQ(kMissing, Hklm(kKindMap, L".mac"));
    EXPECT_EQ(kMissing, Hklm(kApproved, kPropertyClass));
    EXPECT_EQ(kMissing, Hklm(kApproved, kThumbnailClass));
}

TEST_F(MachineKeysTest, WhatAnotherProgramSetOrChangedIsLeft) {
    // Before registering: another program's file type for .mac, and its player settings for
    // .apl.
    const std::wstring mac = std::wstring(kClasses) + L".mac";
    WriteString(HKEY_LOCAL_MACHINE, mac, nullptr, L"OtherPlayer.MacFile");
    WriteNumber(std::wstring(kPlayerExtensions) + L".apl", L"Permissions", 1);
    ASSERT_EQ(0, Regsvr32(false));
    EXPECT_EQ(L"OtherPlayer.MacFile", Hklm(mac, nullptr));
    EXPECT_EQ(REG_NONE, ValueType(mac + L"\\OpenWithProgids", kProgId)) << "ours offered beside";
    EXPECT_EQ(1, ReadNumber(std::wstring(kPlayerExtensions) + L".apl", L"Permissions"));

    // After registering: another program takes .ape's source filter and changes the kind and
    // the player's runtime of .mac.
    const std::wstring apeSource = std::wstring(kMediaTypeExtensions) + L".ape";
    WriteString(HKEY_LOCAL_MACHINE, apeSource, L"Source Filter", kOtherClass);
    WriteString(HKEY_LOCAL_MACHINE, kKindMap, L".mac", L"document");
    WriteNumber(std::wstring(kPlayerExtensions) + L".mac", L"Runtime", 1);

    ASSERT_EQ(0, Regsvr32(true));
    EXPECT_EQ(L"OtherPlayer.MacFile", Hklm(mac, nullptr));
    EXPECT_EQ(-1, ValueType(mac + L"\\OpenWithProgids", kProgId));
    EXPECT_EQ(1, ReadNumber(std::wstring(kPlayerExtensions) + L".apl", L"Permissions"));
    EXPECT_EQ(kOtherClass, Hklm(apeSource, L"Source Filter"));
    EXPECT_EQ(L"document", Hklm(kKindMap, L".mac"));
    EXPECT_EQ(1, ReadNumber(std::wstring(kPlayerExtensions) + L".mac", L"Runtime"));
    EXPECT_EQ(-1, ReadNumber(std::wstring(kPlayerExtensions) + L".mac", L"Permissions"))
        << "ours, unchanged, goes";
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::wstring(kMediaTypeExtensions) + L".mac"));
    HKEY kinds = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKindMap, 0, KEY_SET_VALUE, &kinds) == ERROR_SUCCESS) {
        RegDeleteValueW(kinds, L".mac");
        RegCloseKey(kinds);
    }
}

}  // namespace

namespace {

// Counts the shell's association-change notices that reach a window of this thread. The
// shell sends them (or posts them, to another thread's window): the window's own procedure
// counts them either way.
class AssociationNotices {
public:
    AssociationNotices() {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = &Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"AssociationNotices";
        RegisterClassW(&windowClass);
        m_window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                   nullptr, windowClass.hInstance, nullptr);
        // Watching the desktop, and everything below it.
        SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &m_desktop);
        SHChangeNotifyEntry entry = {m_desktop, TRUE};
        if (m_window != nullptr && m_desktop != nullptr)
            m_id = SHChangeNotifyRegister(m_window, SHCNRF_ShellLevel | SHCNRF_InterruptLevel,
                                          SHCNE_ASSOCCHANGED, kMessage, 1, &entry);
        s_count = 0;
    }
    ~AssociationNotices() {
        if (m_id != 0)
            SHChangeNotifyDeregister(m_id);
        if (m_window != nullptr)
            DestroyWindow(m_window);
        CoTaskMemFree(m_desktop);
    }
    bool Ready() const { return m_id != 0; }
    // Whether the count reaches `count` within `timeoutMs`, handling the thread's messages
    // meanwhile.
    bool WaitFor(int count, DWORD timeoutMs) {
        const DWORD begin = GetTickCount();
        for (;;) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            if (s_count >= count)
                return true;
            const DWORD spent = GetTickCount() - begin;
            if (spent >= timeoutMs)
                return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - spent, QS_ALLINPUT);
        }
    }
    int Count() const { return s_count; }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == kMessage && (static_cast<LONG>(lParam) & SHCNE_ASSOCCHANGED) != 0) {
            s_count++;
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    static constexpr UINT kMessage = WM_APP + 7;
    static int s_count;
    HWND m_window = nullptr;
    PIDLIST_ABSOLUTE m_desktop = nullptr;
    ULONG m_id = 0;
};

int AssociationNotices::s_count = 0;

HRESULT CallExport(const char* name) {
    using Entry = HRESULT(WINAPI*)();
    auto entry = reinterpret_cast<Entry>(
        reinterpret_cast<void (*)()>(GetProcAddress(testsupport::Module(), name)));
    return entry != nullptr ? entry() : E_FAIL;
}

TEST_F(MachineKeysTest, RegisteringAndUnregisteringTellTheShell) {
    AssociationNotices notices;
    ASSERT_TRUE(notices.Ready());
    EXPECT_FALSE(notices.WaitFor(1, 0)) << "no notice before";
    ASSERT_EQ(S_OK, CallExport("DllRegisterServer"));
    EXPECT_TRUE(notices.WaitFor(1, 10000));
    ASSERT_EQ(S_OK, CallExport("DllUnregisterServer"));
    EXPECT_TRUE(notices.WaitFor(2, 10000));
    EXPECT_EQ(2, notices.Count());
}

}  // namespace
