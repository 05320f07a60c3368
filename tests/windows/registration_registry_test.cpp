// Registration as regsvr32 and a host do it, in a Wine prefix of its own: the class key,
// the filter mapper entry (merit and the audio/PCM output pin), the extension keys of ".ape",
// ".mac" and ".apl",
// the Windows Media Player file type (numbered after the existing ones, added once, removed
// again while it is ours), and what unregistration removes and leaves.
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using testsupport::KeyExists;
using testsupport::ReadString;
using testsupport::Regsvr32;

using testsupport::ComPtr;
using testsupport::kFilterClsid;

// The key path is relative to HKEY_CLASSES_ROOT. The same class id stands in the next constant as
// the text the extension keys hold, so the two must change together.
const wchar_t kClassKey[] = L"CLSID\\{3C843705-74FB-4F2E-8A37-4D153D373CF1}";
const wchar_t kClassText[] = L"{3C843705-74FB-4F2E-8A37-4D153D373CF1}";
const wchar_t kExtensionKey[] = L"Media Type\\Extensions\\.ape";
const wchar_t* const kExtensionKeys[] = {kExtensionKey, L"Media Type\\Extensions\\.mac",
                                         L"Media Type\\Extensions\\.apl"};
// Parent of the three keys below, so deleting its tree clears them all at once. These paths are
// used under HKEY_LOCAL_MACHINE.
const wchar_t kPlayerKey[] = L"SOFTWARE\\Microsoft\\MediaPlayer\\Player\\Extensions";
const wchar_t kTypesKey[] = L"SOFTWARE\\Microsoft\\MediaPlayer\\Player\\Extensions\\Types";
const wchar_t kDescriptionsKey[] =
    L"SOFTWARE\\Microsoft\\MediaPlayer\\Player\\Extensions\\Descriptions";
const wchar_t kMuiDescriptionsKey[] =
    L"SOFTWARE\\Microsoft\\MediaPlayer\\Player\\Extensions\\MUIDescriptions";

// Calls a registration export inside the test process, which gives its HRESULT where regsvr32
// gives only an exit code. The export must take no arguments, as the cast assumes.
HRESULT CallExport(const char* name) {
    using Entry = HRESULT(WINAPI*)();
    auto entry = reinterpret_cast<Entry>(
        reinterpret_cast<void*>(GetProcAddress(testsupport::Module(), name)));
    // A name the module does not export becomes E_FAIL, so the caller's check fails instead of a
    // null pointer being called.
    return entry != nullptr ? entry() : E_FAIL;
}

// Counts the values directly in the key, not its subkeys. A missing key and an empty one both give
// 0; where the difference matters the tests ask KeyExists.
DWORD ValueCount(HKEY root, const wchar_t* key) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
        return 0;
    DWORD values = 0;
    RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                     nullptr, nullptr, nullptr);
    RegCloseKey(h);
    return values;
}

void WriteString(const wchar_t* key, const wchar_t* name, const wchar_t* value) {
    HKEY h = nullptr;
    // Creates the key and any missing parents, or opens it if it is there. A failed assertion
    // leaves only this helper; the calling test runs on, marked as failed.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_WRITE,
                                             nullptr, &h, nullptr));
    // The size is in bytes and includes the closing null: "older" takes (5 + 1) * 2 = 12.
    RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
}

// The three player keys, Types holding `types` under the names 1, 2, ...
void MakePlayerKeys(const std::vector<std::wstring>& types) {
    // Values from an earlier call must go first, or they would be counted with the new ones and
    // shift the number the next type gets.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPlayerKey);
    for (size_t i = 0; i < types.size(); i++) {
        std::wstring name = std::to_wstring(i + 1);
        WriteString(kTypesKey, name.c_str(), types[i].c_str());
        WriteString(kDescriptionsKey, name.c_str(), L"older description");
        WriteString(kMuiDescriptionsKey, name.c_str(), L"older");
    }
    HKEY h = nullptr;
    // With an empty `types` the loop above makes no key, so this one does. Keys that exist already
    // are just opened and keep their values.
    for (const wchar_t* key : {kTypesKey, kDescriptionsKey, kMuiDescriptionsKey}) {
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr);
        RegCloseKey(h);
    }
}

// Whether the filter mapper lists our filter among the sources of audio/PCM at `merit` or
// above.
class RegistrationTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        // `true` unregisters. Every test thus starts without the class and without player keys,
        // whatever the one before it left behind.
        ASSERT_EQ(0, Regsvr32(true));
        // The result is not checked, since the key is often not there to delete.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPlayerKey);
    }
    void TearDown() override {
        // googletest runs this even after a failed assertion in the test body, so a test that
        // stops early leaves no player keys either.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPlayerKey);
        ModuleTest::TearDown();
    }
};

TEST_F(RegistrationTest, WritesTheClassKeyAndTheExtensionKeys) {
    // The keys must be absent beforehand, or finding them later would not show that registration
    // wrote them.
    ASSERT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
    for (const wchar_t* key : kExtensionKeys) ASSERT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key));
    ASSERT_EQ(0, Regsvr32(false));

    // A null value name reads the key's default value.
    EXPECT_EQ(L"Quillfen APE DirectShow Filter", ReadString(HKEY_CLASSES_ROOT, kClassKey, nullptr));
    std::wstring server = std::wstring(kClassKey) + L"\\InprocServer32";
    // Compared without regard to case, because Windows paths that differ only in case name the
    // same file.
    EXPECT_EQ(0, _wcsicmp(testsupport::ModulePath().c_str(),
                          ReadString(HKEY_CLASSES_ROOT, server.c_str(), nullptr).c_str()))
        << "InprocServer32 names the module";
    EXPECT_EQ(L"Both", ReadString(HKEY_CLASSES_ROOT, server.c_str(), L"ThreadingModel"));
    // DirectShow looks up a file's extension here to choose the source filter, so each key has to
    // hold the class id in its text form.
    for (const wchar_t* key : kExtensionKeys)
        EXPECT_EQ(kClassText, ReadString(HKEY_CLASSES_ROOT, key, L"Source Filter"))
            << std::string(key, key + wcslen(key));
}

TEST_F(RegistrationTest, FilterMapperFindsUsAsANormalMeritPcmSource) {
    EXPECT_FALSE(testsupport::MapperFindsPcmSource(testsupport::kFilterClsid, MERIT_NORMAL));
    ASSERT_EQ(0, Regsvr32(false));
    EXPECT_TRUE(testsupport::MapperFindsPcmSource(testsupport::kFilterClsid, MERIT_NORMAL));
    // The two searches pin the merit from both sides: found at MERIT_NORMAL, which is 0x600000,
    // and no longer found when one more is asked for.
    EXPECT_FALSE(testsupport::MapperFindsPcmSource(testsupport::kFilterClsid, MERIT_NORMAL + 1))
        << "the merit is exactly 0x600000";

    // The filter object registers and unregisters itself the same way.
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, testsupport::CreateFilterFromModule(&filter));
    ComPtr<IAMovieSetup> setup;
    ASSERT_EQ(S_OK, filter.As(IID_IAMovieSetup, &setup));
    // The filter object is held while its own registration is taken away and put back.
    // Unregistering comes first, so that the search after Register() cannot succeed on the entry
    // regsvr32 left.
    EXPECT_EQ(S_OK, setup->Unregister());
    EXPECT_FALSE(testsupport::MapperFindsPcmSource(testsupport::kFilterClsid, MERIT_NORMAL));
    EXPECT_EQ(S_OK, setup->Register());
    EXPECT_TRUE(testsupport::MapperFindsPcmSource(testsupport::kFilterClsid, MERIT_NORMAL));
}

TEST_F(RegistrationTest, UnregisteringRemovesClassExtensionsAndThePlayerTypeItAdded) {
    // One existing type, so the added one gets number 2 and its neighbour can be checked
    // afterwards.
    MakePlayerKeys({L"*.mp3"});
    ASSERT_EQ(0, Regsvr32(false));
    ASSERT_EQ(L"*.ape", ReadString(HKEY_LOCAL_MACHINE, kTypesKey, L"2"));

    ASSERT_EQ(0, Regsvr32(true));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
    for (const wchar_t* key : kExtensionKeys)
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key)) << std::string(key, key + wcslen(key));
    EXPECT_FALSE(testsupport::MapperFindsPcmSource(testsupport::kFilterClsid, MERIT_NORMAL));
    for (const wchar_t* key : {kTypesKey, kDescriptionsKey, kMuiDescriptionsKey}) {
        SCOPED_TRACE(std::string(key, key + wcslen(key)));
        // "<missing>" is what the checks expect from ReadString for a value that is not there.
        EXPECT_EQ(L"<missing>", ReadString(HKEY_LOCAL_MACHINE, key, L"2"));
        EXPECT_EQ(1u, ValueCount(HKEY_LOCAL_MACHINE, key)) << "the other type stays";
    }
    EXPECT_EQ(L"*.mp3", ReadString(HKEY_LOCAL_MACHINE, kTypesKey, L"1"));

    // Unregistering what is not registered is no failure.
    EXPECT_EQ(0, Regsvr32(true));
}

TEST_F(RegistrationTest, APlayerTypeThatAnotherProgramChangedStays) {
    MakePlayerKeys({L"*.mp3"});
    ASSERT_EQ(0, Regsvr32(false));
    // Makes sure the entry was added at all; otherwise its survival below would say nothing about
    // unregistration.
    ASSERT_EQ(L"*.ape", ReadString(HKEY_LOCAL_MACHINE, kTypesKey, L"2"));
    // Another program makes the entry its own: a description of its own.
    WriteString(kDescriptionsKey, L"2", L"APE files (another player)");
    ASSERT_EQ(0, Regsvr32(true));
    // One changed description keeps the whole entry: the type and the MUI description stay too,
    // although they still hold what registration wrote.
    EXPECT_EQ(L"*.ape", ReadString(HKEY_LOCAL_MACHINE, kTypesKey, L"2"));
    EXPECT_EQ(L"APE files (another player)",
              ReadString(HKEY_LOCAL_MACHINE, kDescriptionsKey, L"2"));
    EXPECT_EQ(L"APE Audio Files", ReadString(HKEY_LOCAL_MACHINE, kMuiDescriptionsKey, L"2"));
}

TEST_F(RegistrationTest, PlayerFileTypeFollowsTheLastNumberAndIsAddedOnce) {
    // Nine types make the next number 10, the first with two digits. Compared as text "10" sorts
    // before "9", so this case shows that numbers count by value.
    MakePlayerKeys(
        {L"*.a1", L"*.a2", L"*.a3", L"*.a4", L"*.a5", L"*.a6", L"*.a7", L"*.a8", L"*.a9"});
    ASSERT_EQ(0, Regsvr32(false));
    EXPECT_EQ(L"*.ape", ReadString(HKEY_LOCAL_MACHINE, kTypesKey, L"10"));
    EXPECT_EQ(L"APE Audio Files (*.ape)", ReadString(HKEY_LOCAL_MACHINE, kDescriptionsKey, L"10"));
    EXPECT_EQ(L"APE Audio Files", ReadString(HKEY_LOCAL_MACHINE, kMuiDescriptionsKey, L"10"));
    EXPECT_EQ(10u, ValueCount(HKEY_LOCAL_MACHINE, kTypesKey));
    EXPECT_EQ(10u, ValueCount(HKEY_LOCAL_MACHINE, kDescriptionsKey));
    EXPECT_EQ(10u, ValueCount(HKEY_LOCAL_MACHINE, kMuiDescriptionsKey));

    // A second registration adds nothing, but writes the extension key again.
    RegDeleteKeyW(HKEY_CLASSES_ROOT, kExtensionKey);
    ASSERT_EQ(0, Regsvr32(false));
    // Still ten: "*.ape" is found under number 10, so no number 11 is written to any of the three
    // keys.
    EXPECT_EQ(10u, ValueCount(HKEY_LOCAL_MACHINE, kTypesKey));
    EXPECT_EQ(10u, ValueCount(HKEY_LOCAL_MACHINE, kDescriptionsKey));
    EXPECT_EQ(10u, ValueCount(HKEY_LOCAL_MACHINE, kMuiDescriptionsKey));
    EXPECT_EQ(kClassText, ReadString(HKEY_CLASSES_ROOT, kExtensionKey, L"Source Filter"));
}

TEST_F(RegistrationTest, PatternAmongOthersCountsButOnlyInItsOwnCase) {
    struct Case {
        const char* what;
        std::vector<std::wstring> types;
        // Compared with the size of `types`, this also tells whether a new entry is expected:
        // equal means none, one more means added.
        DWORD valuesAfter;  // in Types
    };
    // In the first case the pattern is one part of a list separated by semicolons, and the count
    // stays 2. "*.APE" does not count as a match, so a third value is added. With empty keys the
    // new type becomes number 1.
    const std::vector<Case> cases = {
        {"already among others", {L"*.mp3", L"*.wav;*.ape;*.flac"}, 2},
        {"only in capitals", {L"*.mp3", L"*.APE"}, 3},
        {"no value at all", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakePlayerKeys(c.types);
        ASSERT_EQ(S_OK, CallExport("DllRegisterServer"));
        EXPECT_EQ(c.valuesAfter, ValueCount(HKEY_LOCAL_MACHINE, kTypesKey));
        if (c.valuesAfter > c.types.size()) {
            // Names start at 1 without gaps, so the new one is the old count plus one: after two
            // types it is "3".
            std::wstring name = std::to_wstring(c.types.size() + 1);
            EXPECT_EQ(L"*.ape", ReadString(HKEY_LOCAL_MACHINE, kTypesKey, name.c_str()));
        }
        // MakePlayerKeys resets only the player's keys, so the class and extension keys are
        // removed here before the next case registers again.
        ASSERT_EQ(S_OK, CallExport("DllUnregisterServer"));
    }
}

TEST_F(RegistrationTest, WithoutPlayerKeysRegistrationStillSucceeds) {
    // SetUp has deleted the player's keys and this test makes none, as on a machine without the
    // player.
    ASSERT_EQ(S_OK, CallExport("DllRegisterServer"));
    // Asks for the key itself, because a count of 0 would also fit a key that was created and left
    // empty.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kTypesKey)) << "the player's keys are not made";
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
    EXPECT_EQ(kClassText, ReadString(HKEY_CLASSES_ROOT, kExtensionKey, L"Source Filter"));

    // Registered, the class is created through COM.
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(S_OK, testsupport::CreateFilter(&filter));
    // Lets go of the filter before its class is unregistered, and leaves the pointer empty for the
    // second attempt below.
    filter.Reset();
    ASSERT_EQ(S_OK, CallExport("DllUnregisterServer"));
    // The same call that succeeded above now finds no class, which ties its success to the
    // registration.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, testsupport::CreateFilter(&filter));
}

}  // namespace
