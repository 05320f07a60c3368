// Registration of the Media Foundation byte stream handler by regsvr32, in the registry
// program's prefix: its class key, and its value under ByteStreamHandlers for each extension
// and MIME type of APE files, written and removed, with another handler's value in a shared
// key left alone; in a 64-bit prefix given the 32-bit module, both modules side by side, each
// in its own registry view and found by the player of its own width.
#include <string>

#include "test_support.h"

namespace {

const wchar_t kClassText[] = L"{3B99283D-5D0A-4C78-B564-2966B6FF2B38}";
const wchar_t kServerKey[] =
    L"Software\\Classes\\CLSID\\{3B99283D-5D0A-4C78-B564-2966B6FF2B38}\\InprocServer32";
const wchar_t kHandlersKey[] =
    L"Software\\Microsoft\\Windows Media Foundation\\ByteStreamHandlers\\";
const wchar_t* const kNames[] = {L".ape", L".mac", L".apl", L"audio/x-ape", L"audio/ape"};
const wchar_t kDescription[] = L"Quillfen APE Media Source";
const wchar_t kOtherHandler[] = L"{00000000-1111-2222-3333-444444444444}";

struct Target {
    const char* name;
    const wchar_t* regsvr32;
    std::wstring module;
    REGSAM view;
    std::wstring player;
};

int Regsvr32(const Target& target, bool unregister) {
    return testsupport::Regsvr32(target.regsvr32, target.module, unregister);
}

// A value, or "<no key>" where the key is gone.
std::wstring ReadString(REGSAM view, const std::wstring& key, const wchar_t* name) {
    return testsupport::ReadString(HKEY_LOCAL_MACHINE, key, name, view, L"<no key>");
}

// Our class key and handler values in one view: present (serving `module`) or all gone.
void ExpectRegistered(const Target& target, bool registered) {
    SCOPED_TRACE(std::string(target.name) + (registered ? " registered" : " unregistered"));
    const std::wstring server = ReadString(target.view, kServerKey, nullptr);
    if (registered) {
        EXPECT_EQ(0, _wcsicmp(target.module.c_str(), server.c_str()))
            << std::string(server.begin(), server.end());
        EXPECT_EQ(L"Both", ReadString(target.view, kServerKey, L"ThreadingModel"));
    } else {
        EXPECT_EQ(L"<no key>", server);
    }
    for (const wchar_t* name : kNames)
        EXPECT_EQ(registered ? kDescription : L"<no key>",
                  ReadString(target.view, std::wstring(kHandlersKey) + name, kClassText))
            << std::string(name, name + wcslen(name));
}

const Target& OwnTarget() {
    static const Target target = {"own width", L"regsvr32.exe", testsupport::ModulePath(), 0,
                                  testsupport::WindowsPath(APE_PLAYER_PATH)};
    return target;
}

class MfHandlerRegistrationTest : public testsupport::ModuleTest {};

TEST_F(MfHandlerRegistrationTest, WritesAndRemovesExactlyOurValues) {
    ASSERT_EQ(0, Regsvr32(OwnTarget(), true));
    ExpectRegistered(OwnTarget(), false);
    // Another handler of ".mac" shares its key with us.
    const std::wstring shared = std::wstring(kHandlersKey) + L".mac";
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, shared.c_str(), 0, nullptr, 0,
                                             KEY_WRITE, nullptr, &h, nullptr));
    RegSetValueExW(h, kOtherHandler, 0, REG_SZ, reinterpret_cast<const BYTE*>(L"other"),
                   sizeof(L"other"));
    RegCloseKey(h);

    ASSERT_EQ(0, Regsvr32(OwnTarget(), false));
    ExpectRegistered(OwnTarget(), true);
    EXPECT_EQ(L"other", ReadString(0, shared, kOtherHandler));

    ASSERT_EQ(0, Regsvr32(OwnTarget(), true));
    EXPECT_EQ(L"<missing>", ReadString(0, shared, kClassText));
    EXPECT_EQ(L"other", ReadString(0, shared, kOtherHandler));
    for (const wchar_t* name : kNames) {
        if (std::wstring(name) != L".mac") {
            EXPECT_EQ(L"<no key>", ReadString(0, std::wstring(kHandlersKey) + name, kClassText));
        }
    }
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, shared.c_str());
    // The registry program's other tests find the module registered, as they leave it.
    EXPECT_EQ(0, Regsvr32(OwnTarget(), false));
}

#ifdef APE_MODULE32_PATH
TEST_F(MfHandlerRegistrationTest, BothModulesSideBySideEachInItsOwnView) {
    const Target wide = {"64-bit", L"C:\\windows\\system32\\regsvr32.exe",
                         testsupport::ModulePath(), KEY_WOW64_64KEY,
                         testsupport::WindowsPath(APE_PLAYER_PATH)};
    const Target narrow = {"32-bit", L"C:\\windows\\syswow64\\regsvr32.exe",
                           testsupport::WindowsPath(APE_MODULE32_PATH), KEY_WOW64_32KEY,
                           testsupport::WindowsPath(APE_PLAYER32_PATH)};
    // Each width's player plays through the source resolver of its own width.
    const std::wstring file = testsupport::RealFixture("v3990-l2000-mono8-22k.ape");
    auto playsThroughMf = [&](const Target& target) {
        return testsupport::RunProgram(L"\"" + target.player + L"\" --mf \"" + file + L"\"");
    };
    ASSERT_EQ(0, Regsvr32(wide, false));
    ASSERT_EQ(0, Regsvr32(narrow, false));
    ExpectRegistered(wide, true);
    ExpectRegistered(narrow, true);
    EXPECT_EQ(0, playsThroughMf(wide));
    EXPECT_EQ(0, playsThroughMf(narrow));
    ASSERT_EQ(0, Regsvr32(wide, true));
    ExpectRegistered(wide, false);
    ExpectRegistered(narrow, true);
    EXPECT_EQ(1, playsThroughMf(wide)) << "no source for the 64-bit player";
    EXPECT_EQ(0, playsThroughMf(narrow));
    ASSERT_EQ(0, Regsvr32(wide, false));
    ASSERT_EQ(0, Regsvr32(narrow, true));
    ExpectRegistered(narrow, false);
    ExpectRegistered(wide, true);
}
#endif

}  // namespace
