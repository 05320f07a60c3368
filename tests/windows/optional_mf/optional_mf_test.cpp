// The module and the player with and without Media Foundation. This program is built twice:
// once run with Media Foundation's platform DLL disabled in every process (as on an N edition
// of Windows without the Media Feature Pack), in the registry tests' prefix, where each test
// registers the module with regsvr32 (so disabled too) and unregisters it after; and once in
// the prefix of the Media Foundation tests, where the module is registered and Media
// Foundation is there (APE_MEDIA_FOUNDATION_PRESENT says which). Either way the module loads,
// registration succeeds, the DirectShow filter plays a real file byte-exact and the property
// handler answers; the byte stream handler is registered and made only where Media Foundation
// is, and the player's --mf says what it needs where it is not.
#include <cstring>
#include <string>
#include <vector>

#include "graph_support.h"
#include "shell/shell_test_support.h"

namespace {

using testsupport::ComPtr;
using testsupport::RealFixture;

constexpr bool kPresent = APE_MEDIA_FOUNDATION_PRESENT != 0;

// {3B99283D-5D0A-4C78-B564-2966B6FF2B38}
const CLSID kByteStreamHandlerClsid = {
    0x3b99283d, 0x5d0a, 0x4c78, {0xb5, 0x64, 0x29, 0x66, 0xb6, 0xff, 0x2b, 0x38}};
const wchar_t kHandlerClass[] = L"{3B99283D-5D0A-4C78-B564-2966B6FF2B38}";
const wchar_t kHandlersKey[] =
    L"Software\\Microsoft\\Windows Media Foundation\\ByteStreamHandlers\\";

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// The suite is named after the case, so that the two programs' tests have names of their own.
#if APE_MEDIA_FOUNDATION_PRESENT
#define APE_OPTIONAL_MF_SUITE WithMediaFoundation
#else
#define APE_OPTIONAL_MF_SUITE WithoutMediaFoundation
#endif
class APE_OPTIONAL_MF_SUITE : public testsupport::ModuleTest {
protected:
    // Without Media Foundation the test registers the module itself; the Media Foundation
    // tests' prefix has it registered for all of them.
    void SetUp() override {
        ModuleTest::SetUp();
        if (!kPresent) {
            ASSERT_EQ(0, testsupport::Regsvr32(true));
            ASSERT_EQ(0, testsupport::Regsvr32(false)) << "registering without Media Foundation";
        }
    }
    void TearDown() override {
        if (!kPresent) {
            EXPECT_EQ(0, testsupport::Regsvr32(true));
        }
        ModuleTest::TearDown();
    }
};

// The condition itself: without it every other case would show nothing.
TEST_F(APE_OPTIONAL_MF_SUITE, MediaFoundationIsThereOnlyWhereExpectedAndTheModuleLoadsEitherWay) {
    HMODULE platform = LoadLibraryExW(L"mfplat.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    EXPECT_EQ(kPresent, platform != nullptr);
    if (platform != nullptr)
        FreeLibrary(platform);
    ASSERT_NE(nullptr, testsupport::Module());
    // The module binds Media Foundation only when a source is asked for: loading it and
    // taking its class objects does not.
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, testsupport::CreateFilterFromModule(&filter));
    filter.Reset();
    if (!kPresent) {
        EXPECT_EQ(nullptr, GetModuleHandleW(L"mfplat.dll"));
    }
}

TEST_F(APE_OPTIONAL_MF_SUITE,
       RegistrationHasTheFiltersAndHandlersAndTheByteStreamHandlerOnlyWithMf) {
    const std::wstring classes = L"Software\\Classes\\CLSID\\";
    const std::wstring module = testsupport::ModulePath();
    struct Server {
        const char* what;
        const CLSID* clsid;
        bool expected;
    };
    const Server servers[] = {
        {"source filter", &testsupport::kFilterClsid, true},
        {"parser", &testsupport::kParserClsid, true},
        {"property handler", &shelltest::kPropertyHandlerClsid, true},
        {"thumbnail handler", &shelltest::kThumbnailHandlerClsid, true},
        {"byte stream handler", &kByteStreamHandlerClsid, kPresent},
    };
    for (const Server& s : servers) {
        SCOPED_TRACE(s.what);
        wchar_t text[40] = {};
        ASSERT_NE(0, StringFromGUID2(*s.clsid, text, 40));
        const std::wstring server = testsupport::ReadString(
            HKEY_LOCAL_MACHINE, classes + text + L"\\InprocServer32", nullptr, 0, L"<no key>");
        if (s.expected)
            EXPECT_EQ(0, _wcsicmp(module.c_str(), server.c_str())) << Narrow(server);
        else
            EXPECT_EQ(L"<no key>", server);
    }
    for (const wchar_t* name : {L".ape", L".mac", L".apl", L"audio/x-ape", L"audio/ape"}) {
        SCOPED_TRACE(Narrow(name));
        // Our value (another handler's may share the key).
        EXPECT_EQ(kPresent ? L"Quillfen APE Media Source" : L"<missing>",
                  testsupport::ReadString(HKEY_LOCAL_MACHINE, kHandlersKey + std::wstring(name),
                                          kHandlerClass));
    }
    // The shell handlers' and the filter's extension keys are there in both cases.
    EXPECT_TRUE(testsupport::KeyExists(
        HKEY_LOCAL_MACHINE,
        L"Software\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers\\.ape"));
    EXPECT_TRUE(testsupport::KeyExists(HKEY_LOCAL_MACHINE,
                                       L"Software\\Classes\\Media Type\\Extensions\\.ape"));
}

#if !APE_MEDIA_FOUNDATION_PRESENT
// A registration made while Media Foundation was there leaves values behind that a
// registration without it takes away, so that nothing names a class that cannot work. (Only
// without it: the Media Foundation tests' prefix stays registered as it is.)
TEST_F(APE_OPTIONAL_MF_SUITE, RegisteringWithoutMfTakesAwayAnEarlierHandlersValues) {
    const std::wstring key = kHandlersKey + std::wstring(L".ape");
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                                             KEY_WRITE, nullptr, &h, nullptr));
    const wchar_t description[] = L"Quillfen APE Media Source";
    RegSetValueExW(h, kHandlerClass, 0, REG_SZ, reinterpret_cast<const BYTE*>(description),
                   sizeof(description));
    RegCloseKey(h);
    ASSERT_EQ(description, testsupport::ReadString(HKEY_LOCAL_MACHINE, key, kHandlerClass));
    ASSERT_EQ(0, testsupport::Regsvr32(false));
    EXPECT_EQ(L"<missing>", testsupport::ReadString(HKEY_LOCAL_MACHINE, key, kHandlerClass));
}
#endif

TEST_F(APE_OPTIONAL_MF_SUITE, TheByteStreamHandlerIsMadeOnlyWithMf) {
    // Straight from the module's class object, as COM would ask it.
    using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    const auto getClassObject = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void (*)()>(GetProcAddress(testsupport::Module(), "DllGetClassObject")));
    ASSERT_NE(nullptr, getClassObject);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, getClassObject(kByteStreamHandlerClsid, IID_IClassFactory, factory.OutVoid()));
    ComPtr<IUnknown> handler;
    const HRESULT made = factory->CreateInstance(nullptr, IID_IUnknown, handler.OutVoid());
    factory.Reset();
    if (kPresent) {
        EXPECT_EQ(S_OK, made);
        EXPECT_TRUE(handler);
    } else {
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), made);
        EXPECT_FALSE(handler);
    }
    handler.Reset();
    // Through the registry, as a program asks for it.
    const HRESULT created = CoCreateInstance(kByteStreamHandlerClsid, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_IUnknown, handler.OutVoid());
    if (kPresent)
        EXPECT_EQ(S_OK, created);
    else
        EXPECT_EQ(REGDB_E_CLASSNOTREG, created);
}

TEST_F(APE_OPTIONAL_MF_SUITE, DirectShowPlaysARealFileByteExact) {
    const std::wstring file = RealFixture("v3990-l3000-stereo16.ape");
    const graphtest::Reference ref = graphtest::DecodeReference(file);
    // The real file decodes to audio, every frame intact: not silence.
    ASSERT_TRUE(ref.ok && ref.intact);
    ASSERT_EQ(156556u * 4u, ref.pcm.size());
    const std::wstring out = graphtest::TempFolder() + L"\\optional-mf.wav";
    std::wstring output;
    ASSERT_EQ(0, graphtest::RunPlayer(L"\"" + file + L"\" --wav \"" + out + L"\"", &output))
        << Narrow(output);
    const std::vector<std::uint8_t> wav = graphtest::ReadBytes(out);
    DeleteFileW(out.c_str());
    ASSERT_EQ(44 + ref.pcm.size(), wav.size());
    EXPECT_EQ(0, std::memcmp(wav.data() + 44, ref.pcm.data(), ref.pcm.size()));
}

TEST_F(APE_OPTIONAL_MF_SUITE, ThePlayersMfWaySaysWhatItNeedsWhereMfIsMissing) {
    const std::wstring file =
        graphtest::MakeWriterFile({2, 16, 44100, 0.3, 3990, 2000}, "optional-mf.ape");
    ASSERT_FALSE(file.empty());
    // What the player says of itself goes to its standard error.
    const std::wstring errorPath = graphtest::TempFolder() + L"\\optional-mf-errors.txt";
    const int code = testsupport::RunProgram(
        L"\"" + testsupport::WindowsPath(APE_PLAYER_PATH) + L"\" \"" + file + L"\" --mf", L"",
        60000, errorPath);
    const std::vector<std::uint8_t> bytes = graphtest::ReadBytes(errorPath);
    DeleteFileW(errorPath.c_str());
    const std::wstring output(bytes.begin(), bytes.end());
    const bool says = output.find(L"--mf needs Media Foundation") != std::wstring::npos;
    if (kPresent) {
        EXPECT_EQ(0, code) << Narrow(output);
        EXPECT_FALSE(says);
    } else {
        EXPECT_EQ(1, code) << Narrow(output);
        EXPECT_TRUE(says) << Narrow(output);
    }
}

TEST_F(APE_OPTIONAL_MF_SUITE, ThePropertyHandlerAnswers) {
    HRESULT hr = E_FAIL;
    const auto properties = shelltest::PropertiesOf(RealFixture("v3990-l3000-stereo16.ape"), &hr);
    ASSERT_EQ(S_OK, hr);
    ASSERT_EQ(1u, properties.count("System.Audio.SampleRate"));
    EXPECT_EQ(L"44100", properties.at("System.Audio.SampleRate"));
    ASSERT_EQ(1u, properties.count("System.Media.Duration"));
    EXPECT_EQ(L"35500226", properties.at("System.Media.Duration"));
}

}  // namespace
