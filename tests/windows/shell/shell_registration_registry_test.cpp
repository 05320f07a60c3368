// The shell handlers' registration as regsvr32 does it, in a Wine prefix of its own: both
// classes, the property handler of ".ape" and ".mac", their thumbnail handler, perceived type,
// content type and property lists; registering twice changes nothing; unregistering removes
// what registration wrote and leaves what another program wrote before (a content type, a
// shell extension of another kind).
#include <string>

#include "shell_test_support.h"

namespace {

using testsupport::KeyExists;
using testsupport::ReadString;
using testsupport::Regsvr32;

const wchar_t kPropertyClass[] = L"{D140A963-496D-4632-9369-E0BDCAC4DBD1}";
const wchar_t kThumbnailClass[] = L"{DD63C8E9-B38C-4EEF-8BE9-612E25D7E681}";
const wchar_t kHandlers[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers";
const wchar_t kThumbnailShellEx[] = L"\\ShellEx\\{e357fccd-a995-4576-b01f-234630154e96}";
// Another kind of shell extension (an icon handler) that another program registered.
const wchar_t kOtherShellEx[] = L".ape\\ShellEx\\{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1}";
const wchar_t kMissing[] = L"<missing>";

void WriteString(HKEY root, const std::wstring& key, const wchar_t* name, const wchar_t* value) {
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr));
    RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
}

class ShellRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override { Regsvr32(true); }
    void TearDown() override {
        Regsvr32(true);
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L".ape");
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L".mac");
    }
};

// What one registration leaves for the extension `ext`.
void ExpectRegistered(const wchar_t* ext, const wchar_t* contentType) {
    SCOPED_TRACE(std::string(ext, ext + wcslen(ext)));
    const std::wstring e = ext;
    EXPECT_EQ(kPropertyClass,
              ReadString(HKEY_LOCAL_MACHINE, std::wstring(kHandlers) + L"\\" + e, nullptr));
    EXPECT_EQ(kThumbnailClass, ReadString(HKEY_CLASSES_ROOT, e + kThumbnailShellEx, nullptr));
    EXPECT_EQ(L"audio", ReadString(HKEY_CLASSES_ROOT, e, L"PerceivedType"));
    EXPECT_EQ(contentType, ReadString(HKEY_CLASSES_ROOT, e, L"Content Type"));
    const std::wstring type = L"SystemFileAssociations\\" + e;
    const std::wstring full = ReadString(HKEY_CLASSES_ROOT, type, L"FullDetails");
    EXPECT_EQ(0u, full.find(L"prop:System.PropGroup.Description;System.Title;"));
    for (const wchar_t* name : {L"System.Music.Artist", L"System.Music.AlbumTitle",
                                L"System.Media.Duration", L"System.Audio.EncodingBitrate"})
        EXPECT_NE(std::wstring::npos, full.find(name)) << std::string(name, name + wcslen(name));
    EXPECT_EQ(0u, ReadString(HKEY_CLASSES_ROOT, type, L"PreviewDetails").find(L"prop:System."));
    EXPECT_EQ(0u, ReadString(HKEY_CLASSES_ROOT, type, L"InfoTip").find(L"prop:System."));
}

TEST_F(ShellRegistrationTest, RegistersEveryKeyAndRemovesOnlyItsOwn) {
    // Another program's content type for ".mac" and shell extension for ".ape".
    WriteString(HKEY_CLASSES_ROOT, L".mac", L"Content Type", L"audio/x-other");
    WriteString(HKEY_CLASSES_ROOT, kOtherShellEx, nullptr,
                L"{00000000-1111-2222-3333-444444444444}");

    for (int round = 0; round < 2; round++) {  // a second registration changes nothing
        SCOPED_TRACE(round);
        ASSERT_EQ(0, Regsvr32(false));
        for (const wchar_t* cls : {kPropertyClass, kThumbnailClass}) {
            const std::wstring server = ReadString(
                HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + cls + L"\\InprocServer32", nullptr);
            EXPECT_EQ(0, _wcsicmp(testsupport::ModulePath().c_str(), server.c_str()));
        }
        ExpectRegistered(L".ape", L"audio/x-ape");
        ExpectRegistered(L".mac", L"audio/x-other");
    }

    // Explorer's way in: the class the extension's key names, created through COM.
    testsupport::ComPtr<IPropertyStore> store;
    GUID named = {};
    ASSERT_EQ(
        S_OK,
        CLSIDFromString(
            ReadString(HKEY_LOCAL_MACHINE, std::wstring(kHandlers) + L"\\.ape", nullptr).c_str(),
            &named));
    ASSERT_EQ(S_OK, shelltest::CreateHandler(named, IID_IPropertyStore, &store));
    store.Reset();

    ASSERT_EQ(0, Regsvr32(true));
    for (const wchar_t* cls : {kPropertyClass, kThumbnailClass})
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + cls));
    for (const wchar_t* ext : {L".ape", L".mac"}) {
        SCOPED_TRACE(std::string(ext, ext + wcslen(ext)));
        const std::wstring e = ext;
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::wstring(kHandlers) + L"\\" + e));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, e + kThumbnailShellEx));
        EXPECT_EQ(kMissing, ReadString(HKEY_CLASSES_ROOT, e, L"PerceivedType"));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"SystemFileAssociations\\" + e));
    }
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kHandlers)) << "the system's key stays";
    EXPECT_EQ(kMissing, ReadString(HKEY_CLASSES_ROOT, L".ape", L"Content Type"));
    EXPECT_EQ(L"audio/x-other", ReadString(HKEY_CLASSES_ROOT, L".mac", L"Content Type"));
    EXPECT_EQ(L"{00000000-1111-2222-3333-444444444444}",
              ReadString(HKEY_CLASSES_ROOT, kOtherShellEx, nullptr));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L".mac\\ShellEx")) << "left empty, so removed";

    // Without anything of another program's, nothing of the extensions' keys is left.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L".ape");
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L".mac");
    ASSERT_EQ(0, Regsvr32(false));
    ASSERT_EQ(0, Regsvr32(true));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L".ape"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L".mac"));
}

}  // namespace
