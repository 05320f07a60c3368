// The layer's registration through the older IFilterMapper (used where IFilterMapper2 is
// missing): a setup record registered that way is found by the current mapper with its
// merit and pin type, and unregistering removes it. Runs in the registration prefix.
#include "platform/com/class_factory.h"
#include "platform/dshow/filter_registration.h"
#include "test_support.h"

// This program declares no classes of its own; the registration code only needs the table.
CFactoryTemplate g_Templates[1] = {};
int g_cTemplates = 0;

namespace {

using testsupport::ComPtr;

// {9B5E2C11-3F4A-4C6D-8E7F-1029384756AB}: a filter that exists only in this test.
const CLSID kTestFilter = {
    0x9b5e2c11, 0x3f4a, 0x4c6d, {0x8e, 0x7f, 0x10, 0x29, 0x38, 0x47, 0x56, 0xab}};

const AMOVIESETUP_MEDIATYPE kTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Out"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kTypes}};
const AMOVIESETUP_FILTER kSetup = {&kTestFilter, L"Mapper fallback test filter", MERIT_NORMAL, 1,
                                   kPins};

TEST(MapperFallbackTest, OlderMapperRegistersAndUnregistersTheSetupRecord) {
    ComPtr<IFilterMapper> mapper;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IFilterMapper, mapper.OutVoid()));
    EXPECT_EQ(S_OK, AMovieSetupRegisterFilter(&kSetup, mapper.Get(), FALSE))
        << "a filter that is not registered is no failure";
    ASSERT_EQ(S_OK, AMovieSetupRegisterFilter(&kSetup, mapper.Get(), TRUE));
    EXPECT_TRUE(testsupport::MapperFindsPcmSource(kTestFilter, MERIT_NORMAL));
    EXPECT_FALSE(testsupport::MapperFindsPcmSource(kTestFilter, MERIT_NORMAL + 1));
    EXPECT_EQ(S_OK, AMovieSetupRegisterFilter(&kSetup, mapper.Get(), FALSE));
    EXPECT_FALSE(testsupport::MapperFindsPcmSource(kTestFilter, MERIT_NORMAL));

    EXPECT_EQ(E_POINTER, AMovieSetupRegisterFilter(nullptr, mapper.Get(), TRUE));
    EXPECT_EQ(E_POINTER, AMovieSetupRegisterFilter(&kSetup, nullptr, TRUE));
}

}  // namespace
