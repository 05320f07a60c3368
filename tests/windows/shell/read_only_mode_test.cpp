// The handlers are read-only, and say so as Explorer expects: Initialize with a mode that asks
// for writing is refused with STG_E_ACCESSDENIED (Explorer then shows the values as
// read-only), leaving the handler as it was, so that a reading Initialize afterwards succeeds;
// a reading mode, with or without share flags, is accepted.
#include <string>

#include "shell_test_support.h"

namespace {

using shelltest::ComPtr;

TEST(ReadOnlyModeTest, WritingModesAreRefusedAndReadingOnesAccepted) {
    const std::wstring file = testsupport::RealFixture("v3990-l3000-stereo16.ape");
    struct Handler {
        const char* name;
        const CLSID* clsid;
    };
    const Handler handlers[] = {
        {"property handler", &shelltest::kPropertyHandlerClsid},
        {"thumbnail handler", &shelltest::kThumbnailHandlerClsid},
    };
    struct Mode {
        const char* name;
        DWORD mode;
        HRESULT expected;
    };
    const Mode modes[] = {
        {"STGM_READWRITE", STGM_READWRITE, STG_E_ACCESSDENIED},
        {"STGM_WRITE", STGM_WRITE, STG_E_ACCESSDENIED},
        {"STGM_READWRITE | STGM_SHARE_EXCLUSIVE", STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
         STG_E_ACCESSDENIED},
        {"STGM_READ", STGM_READ, S_OK},
        {"STGM_READ | STGM_SHARE_DENY_NONE", STGM_READ | STGM_SHARE_DENY_NONE, S_OK},
    };
    for (const Handler& h : handlers) {
        for (const Mode& m : modes) {
            SCOPED_TRACE(std::string(h.name) + " with " + m.name);
            ComPtr<IInitializeWithStream> init;
            ASSERT_EQ(S_OK, shelltest::CreateHandler(*h.clsid, IID_IInitializeWithStream, &init));
            ComPtr<IStream> stream = shelltest::FileStream(file);
            ASSERT_TRUE(stream);
            EXPECT_EQ(m.expected, init->Initialize(stream.Get(), m.mode));
            if (m.expected == S_OK)
                continue;
            // Refused, the handler is still uninitialised: reading works afterwards.
            EXPECT_EQ(S_OK, init->Initialize(stream.Get(), STGM_READ));
        }
    }
    // The values of a property handler refused once and then initialised for reading.
    ComPtr<IInitializeWithStream> init;
    ASSERT_EQ(S_OK, shelltest::CreateHandler(shelltest::kPropertyHandlerClsid,
                                             IID_IInitializeWithStream, &init));
    ComPtr<IStream> stream = shelltest::FileStream(file);
    ASSERT_EQ(STG_E_ACCESSDENIED, init->Initialize(stream.Get(), STGM_READWRITE));
    ASSERT_EQ(S_OK, init->Initialize(stream.Get(), STGM_READ));
    ComPtr<IPropertyStore> store;
    ASSERT_EQ(S_OK, init.As(IID_IPropertyStore, &store));
    EXPECT_EQ(L"44100", shelltest::ReadAll(store.Get()).at("System.Audio.SampleRate"));
}

}  // namespace
