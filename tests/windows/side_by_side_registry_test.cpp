// Both modules in one 64-bit prefix, as on 64-bit Windows: the 64-bit module registered by the
// 64-bit regsvr32 lands in the 64-bit registry view, the 32-bit module registered by the
// 32-bit regsvr32 (SysWOW64) in the 32-bit view; each player, 64-bit and 32-bit, finds and
// plays its own module, and unregistering one leaves the other. Built for the 64-bit target
// only, with the 32-bit build's module and player at hand.
#include <string>
#include <vector>

#include "graph_support.h"

namespace {

using testsupport::WindowsPath;

const wchar_t kClassServerKey[] =
    L"Software\\Classes\\CLSID\\{3C843705-74FB-4F2E-8A37-4D153D373CF1}\\InprocServer32";
const wchar_t kClassText[] = L"{3C843705-74FB-4F2E-8A37-4D153D373CF1}";
const wchar_t* const kExtensionKeys[] = {L"Software\\Classes\\Media Type\\Extensions\\.ape",
                                         L"Software\\Classes\\Media Type\\Extensions\\.mac",
                                         L"Software\\Classes\\Media Type\\Extensions\\.apl"};

struct Target {
    const wchar_t* name;
    const wchar_t* regsvr32;
    std::wstring module;
    std::wstring player;
    REGSAM view;
};

const Target& Target64() {
    static const Target target = {L"64-bit", L"C:\\windows\\system32\\regsvr32.exe",
                                  testsupport::ModulePath(), WindowsPath(APE_PLAYER_PATH),
                                  KEY_WOW64_64KEY};
    return target;
}

const Target& Target32() {
    static const Target target = {L"32-bit", L"C:\\windows\\syswow64\\regsvr32.exe",
                                  WindowsPath(APE_MODULE32_PATH), WindowsPath(APE_PLAYER32_PATH),
                                  KEY_WOW64_32KEY};
    return target;
}

int Regsvr32(const Target& target, bool unregister) {
    return testsupport::Regsvr32(target.regsvr32, target.module, unregister);
}

std::wstring ReadString(REGSAM view, const wchar_t* key, const wchar_t* name) {
    return testsupport::ReadString(HKEY_LOCAL_MACHINE, key, name, view);
}

// What one view says: the module it serves the class from, and the sources of the three
// extensions.
void ExpectView(const Target& target, bool registered) {
    SCOPED_TRACE(std::string(target.name, target.name + wcslen(target.name)) + " view");
    const std::wstring server = ReadString(target.view, kClassServerKey, nullptr);
    if (registered)
        EXPECT_EQ(0, _wcsicmp(target.module.c_str(), server.c_str()))
            << std::string(server.begin(), server.end());
    else
        EXPECT_EQ(L"<missing>", server);
    for (const wchar_t* key : kExtensionKeys)
        EXPECT_EQ(registered ? kClassText : L"<missing>",
                  ReadString(target.view, key, L"Source Filter"));
}

// Plays `file` with the target's player into a WAV file: its exit code, and whether the
// PCM behind the WAV header is `pcm`.
int PlayInto(const Target& target, const std::wstring& file, const std::vector<std::uint8_t>& pcm,
             bool* samePcm) {
    const std::wstring wav = graphtest::TempFolder() + L"\\side-by-side.wav";
    DeleteFileW(wav.c_str());
    const int code = testsupport::RunProgram(L"\"" + target.player + L"\" \"" + file +
                                             L"\" --wav \"" + wav + L"\"");
    std::vector<std::uint8_t> bytes;
    HANDLE h = CreateFileW(wav.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        bytes.resize(GetFileSize(h, nullptr));
        DWORD got = 0;
        if (!ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr))
            bytes.clear();
        CloseHandle(h);
    }
    DeleteFileW(wav.c_str());
    *samePcm =
        bytes.size() == 44 + pcm.size() && std::equal(pcm.begin(), pcm.end(), bytes.begin() + 44);
    return code;
}

class SideBySideTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, Regsvr32(Target64(), true));
        ASSERT_EQ(0, Regsvr32(Target32(), true));
    }
    void TearDown() override {
        Regsvr32(Target64(), true);
        Regsvr32(Target32(), true);
    }
};

TEST_F(SideBySideTest, EachModuleInItsOwnViewAndEachPlayerFindsItsOwn) {
    const std::wstring file =
        graphtest::MakeWriterFile({2, 16, 44100, 0.5, 3990, 2000}, "side-by-side.ape");
    ASSERT_FALSE(file.empty());
    const graphtest::Reference ref = graphtest::DecodeReference(file);
    ASSERT_TRUE(ref.ok);

    ASSERT_EQ(0, Regsvr32(Target64(), false));
    ASSERT_EQ(0, Regsvr32(Target32(), false));
    ExpectView(Target64(), true);
    ExpectView(Target32(), true);
    EXPECT_TRUE(testsupport::MapperFindsPcmSource(testsupport::kFilterClsid, MERIT_NORMAL))
        << "the 64-bit filter mapper";
    for (const Target* target : {&Target64(), &Target32()}) {
        SCOPED_TRACE(std::string(target->name, target->name + wcslen(target->name)));
        bool same = false;
        EXPECT_EQ(0, PlayInto(*target, file, ref.pcm, &same));
        EXPECT_TRUE(same);
    }

    // Each module leaves alone what the other registered.
    for (const Target* gone : {&Target32(), &Target64()}) {
        const Target* kept = gone == &Target32() ? &Target64() : &Target32();
        SCOPED_TRACE(std::string(gone->name, gone->name + wcslen(gone->name)) + " unregistered");
        ASSERT_EQ(0, Regsvr32(*gone, true));
        ExpectView(*gone, false);
        ExpectView(*kept, true);
        bool same = false;
        EXPECT_EQ(1, PlayInto(*gone, file, ref.pcm, &same)) << "no source for its player";
        EXPECT_EQ(0, PlayInto(*kept, file, ref.pcm, &same));
        EXPECT_TRUE(same);
        ASSERT_EQ(0, Regsvr32(*gone, false));
    }
}

}  // namespace
