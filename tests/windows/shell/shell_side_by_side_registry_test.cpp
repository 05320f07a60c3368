// Both modules' shell handlers in one 64-bit prefix, as on 64-bit Windows: each regsvr32
// writes its classes and property handler keys into its own registry view, each view's class
// names its own module, and unregistering one leaves the other's. Built for the 64-bit target
// only, with the 32-bit build's module at hand.
#include <string>

#include "shell_test_support.h"

namespace {

const wchar_t kPropertyServer[] =
    L"Software\\Classes\\CLSID\\{D140A963-496D-4632-9369-E0BDCAC4DBD1}\\InprocServer32";
const wchar_t kThumbnailServer[] =
    L"Software\\Classes\\CLSID\\{DD63C8E9-B38C-4EEF-8BE9-612E25D7E681}\\InprocServer32";
const wchar_t kApeHandler[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers\\.ape";

struct Target {
    const char* name;
    const wchar_t* regsvr32;
    std::wstring module;
    REGSAM view;
};

const Target& Target64() {
    static const Target target = {"64-bit", L"C:\\windows\\system32\\regsvr32.exe",
                                  testsupport::ModulePath(), KEY_WOW64_64KEY};
    return target;
}

const Target& Target32() {
    static const Target target = {"32-bit", L"C:\\windows\\syswow64\\regsvr32.exe",
                                  testsupport::WindowsPath(APE_MODULE32_PATH), KEY_WOW64_32KEY};
    return target;
}

int Regsvr32(const Target& target, bool unregister) {
    return testsupport::Regsvr32(target.regsvr32, target.module, unregister);
}

std::wstring ReadString(REGSAM view, const wchar_t* key) {
    return testsupport::ReadString(HKEY_LOCAL_MACHINE, key, nullptr, view);
}

void ExpectView(const Target& target, bool registered) {
    SCOPED_TRACE(std::string(target.name) + " view");
    for (const wchar_t* key : {kPropertyServer, kThumbnailServer}) {
        const std::wstring server = ReadString(target.view, key);
        if (registered)
            EXPECT_EQ(0, _wcsicmp(target.module.c_str(), server.c_str()))
                << std::string(server.begin(), server.end());
        else
            EXPECT_EQ(L"<missing>", server);
    }
    EXPECT_EQ(registered ? L"{D140A963-496D-4632-9369-E0BDCAC4DBD1}" : L"<missing>",
              ReadString(target.view, kApeHandler));
}

class ShellSideBySideTest : public ::testing::Test {
protected:
    void TearDown() override {
        Regsvr32(Target64(), true);
        Regsvr32(Target32(), true);
    }
};

TEST_F(ShellSideBySideTest, EachModuleInItsOwnViewAndUnregisteringOneLeavesTheOther) {
    ASSERT_EQ(0, Regsvr32(Target64(), false));
    ASSERT_EQ(0, Regsvr32(Target32(), false));
    ExpectView(Target64(), true);
    ExpectView(Target32(), true);
    // This 64-bit process gets the 64-bit module's handler.
    testsupport::ComPtr<IPropertyStore> store;
    EXPECT_EQ(S_OK, shelltest::CreateHandler(shelltest::kPropertyHandlerClsid, IID_IPropertyStore,
                                             &store));
    store.Reset();

    for (const Target* gone : {&Target32(), &Target64()}) {
        const Target* kept = gone == &Target32() ? &Target64() : &Target32();
        SCOPED_TRACE(std::string(gone->name) + " unregistered");
        ASSERT_EQ(0, Regsvr32(*gone, true));
        ExpectView(*gone, false);
        ExpectView(*kept, true);
        ASSERT_EQ(0, Regsvr32(*gone, false));
    }
}

}  // namespace
