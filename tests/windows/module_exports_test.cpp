// The module's exported functions called the way a host calls them: the class-object
// entry and its errors, the class factory, the unload rule, the wave-format helpers by
// their exported names, and the version record.
#include <cstdint>
#include <cstring>
#include <vector>

#include "test_support.h"

namespace {

using testsupport::ComPtr;
using testsupport::kFilterClsid;
using testsupport::Module;
using testsupport::ModuleCanUnloadNow;

using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);

// The entry is looked up by name, so the export itself is tested too. The step through void* gives
// the address its real signature without a compiler warning about casting between function types.
GetClassObjectFn GetClassObject() {
    return reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(Module(), "DllGetClassObject")));
}

HRESULT GetFactory(ComPtr<IClassFactory>* factory) {
    return GetClassObject()(kFilterClsid, IID_IClassFactory, factory->OutVoid());
}

// {6A1D5C3E-0000-4000-8000-00000000ABCD}: a class nobody serves.
const CLSID kUnknownClsid = {0x6a1d5c3e, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0xab, 0xcd}};

class ModuleExportsTest : public testsupport::ModuleTest {};

TEST_F(ModuleExportsTest, ClassObjectAnswersByClassAndInterface) {
    struct Case {
        const char* what;
        const CLSID* clsid;
        const IID* iid;
        HRESULT expected;
    };
    // The last two cases fix the order of the checks: for an unknown class, a usable interface
    // gives the class error, but an unsuitable one gives E_NOINTERFACE. The interface is therefore
    // judged before the class.
    const Case cases[] = {
        {"factory of our class", &kFilterClsid, &IID_IClassFactory, S_OK},
        {"IUnknown of our class's factory", &kFilterClsid, &IID_IUnknown, S_OK},
        {"an interface a factory lacks", &kFilterClsid, &IID_IBaseFilter, E_NOINTERFACE},
        {"a class we do not serve", &kUnknownClsid, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {"a class we do not serve, bad interface", &kUnknownClsid, &IID_IPersist, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pointer starts out non-null, so the failing cases prove that the function itself
        // clears it, as COM requires of a failed call.
        IUnknown* object = reinterpret_cast<IUnknown*>(1);
        HRESULT hr = GetClassObject()(*c.clsid, *c.iid, reinterpret_cast<void**>(&object));
        EXPECT_EQ(c.expected, hr);
        if (SUCCEEDED(hr)) {
            ASSERT_NE(nullptr, object);
            // A count of 0 after one Release shows that the caller held the only reference, so the
            // module can't keep a shared factory or a reference of its own.
            EXPECT_EQ(0u, object->Release()) << "a new factory has exactly one reference";
        } else {
            EXPECT_EQ(nullptr, object);
        }
    }
    EXPECT_EQ(E_POINTER, GetClassObject()(kFilterClsid, IID_IClassFactory, nullptr));
}

TEST_F(ModuleExportsTest, FactoryCreatesFiltersAndRefusesBadAggregation) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, GetFactory(&factory));

    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IBaseFilter, filter.OutVoid()));
    // The filter must report the same class the factory was asked for; starting from zeros means a
    // call that wrote nothing would fail the comparison.
    CLSID clsid = {};
    EXPECT_EQ(S_OK, filter->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(kFilterClsid, clsid));

    // An interface the filter lacks: nothing is handed out and the object is gone again.
    IUnknown* none = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(E_NOINTERFACE,
              factory->CreateInstance(nullptr, IID_IPin, reinterpret_cast<void**>(&none)));
    EXPECT_EQ(nullptr, none);

    // An outer unknown may only ask for the inner IUnknown.
    IUnknown* outer = filter.Get();
    none = reinterpret_cast<IUnknown*>(1);
    // Under aggregation the outer object must receive the inner object's own IUnknown, so asking
    // for another interface is refused even though the filter has it.
    EXPECT_EQ(E_NOINTERFACE,
              factory->CreateInstance(outer, IID_IBaseFilter, reinterpret_cast<void**>(&none)));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(E_POINTER, factory->CreateInstance(nullptr, IID_IBaseFilter, nullptr));
}

TEST_F(ModuleExportsTest, CanUnloadOnlyWithoutObjectsAndLocks) {
    // The module's counts cover the whole process, so this first check also fails if something
    // created earlier is still alive.
    EXPECT_EQ(S_OK, ModuleCanUnloadNow());
    {
        // The inner scope ends the smart pointers' lives before the module is asked again.
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(S_OK, GetFactory(&factory));
        EXPECT_EQ(S_FALSE, ModuleCanUnloadNow()) << "a live factory";
        EXPECT_EQ(S_OK, factory->LockServer(TRUE));
        EXPECT_EQ(S_OK, factory->LockServer(TRUE));
        // The factory goes first, so that only the locks can be the reason for the next S_FALSE.
        factory.Reset();
        EXPECT_EQ(S_FALSE, ModuleCanUnloadNow()) << "two locks";
        // The locks belong to the module and not to the factory that took them: two are taken
        // through the first factory, and two later ones give back one each. The count goes 2, 1,
        // 0, and only at 0, with no factory left, may the module unload.
        ASSERT_EQ(S_OK, GetFactory(&factory));
        EXPECT_EQ(S_OK, factory->LockServer(FALSE));
        factory.Reset();
        EXPECT_EQ(S_FALSE, ModuleCanUnloadNow()) << "one lock";
        ASSERT_EQ(S_OK, GetFactory(&factory));
        EXPECT_EQ(S_OK, factory->LockServer(FALSE));
        factory.Reset();
    }
    EXPECT_EQ(S_OK, ModuleCanUnloadNow());
    {
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(S_OK, testsupport::CreateFilterFromModule(&filter));
        EXPECT_EQ(S_FALSE, ModuleCanUnloadNow()) << "a live filter";
        // The pin is now the only thing that holds the filter once the filter's own pointer is
        // reset. If a pin's reference didn't count, the module could be unloaded while a host
        // still uses the pin.
        ComPtr<IPin> pin = testsupport::OutputPin(filter.Get());
        ASSERT_TRUE(pin);
        filter.Reset();
        EXPECT_EQ(S_FALSE, ModuleCanUnloadNow()) << "a pin keeps its filter";
    }
    EXPECT_EQ(S_OK, ModuleCanUnloadNow());
}

// The helpers use the standard Windows convention. On 32-bit Windows their names say so
// (four 32-bit arguments, removed by the callee: @16); 64-bit Windows has one convention
// and no decorations.
#ifdef _WIN64
const char kFillWaveFormatExName[] = "FillWaveFormatEx";
const char kFillWaveHeaderName[] = "FillWaveHeader";
#else
const char kFillWaveFormatExName[] = "_FillWaveFormatEx@16";
const char kFillWaveHeaderName[] = "_FillWaveHeader@16";
#endif
using FillWaveFormatExFn = std::int32_t(WINAPI*)(WAVEFORMATEX*, std::int32_t, std::int32_t,
                                                 std::int32_t);
using FillWaveHeaderFn = std::int32_t(WINAPI*)(unsigned char*, std::int32_t, const WAVEFORMATEX*,
                                               std::int32_t);

// Puts a little-endian number together byte by byte, so the address needs no alignment. The bytes
// 0C 04 00 00 give 1,036. Each byte is widened before its shift, because as a plain int a high top
// byte would run into the sign bit.
std::uint32_t ReadU32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

TEST_F(ModuleExportsTest, WaveFormatHelperByExportedName) {
    auto fill = reinterpret_cast<FillWaveFormatExFn>(
        reinterpret_cast<void*>(GetProcAddress(Module(), kFillWaveFormatExName)));
    ASSERT_NE(nullptr, fill);
    struct Case {
        std::int32_t rate, bits, channels;
        WORD blockAlign;
        DWORD bytesPerSecond;
    };
    // The last two columns follow from the first three: a block is bits / 8 × channels, and the
    // byte rate is that times the sample rate. For 24-bit stereo at 96,000 Hz this gives 3 × 2 = 6
    // and 576,000.
    const Case cases[] = {
        {44100, 16, 2, 4, 176400},
        {8000, 8, 1, 1, 8000},
        {96000, 24, 2, 6, 576000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        WAVEFORMATEX format;
        // The structure is filled with a pattern first, so a field the helper leaves alone shows
        // up as wrong. This matters most for cbSize, whose expected value of 0 would go unnoticed
        // in cleared memory.
        std::memset(&format, 0xCC, sizeof(format));
        EXPECT_EQ(0, fill(&format, c.rate, c.bits, c.channels));
        EXPECT_EQ(WAVE_FORMAT_PCM, format.wFormatTag);
        EXPECT_EQ(c.channels, format.nChannels);
        EXPECT_EQ(static_cast<DWORD>(c.rate), format.nSamplesPerSec);
        EXPECT_EQ(c.bits, format.wBitsPerSample);
        EXPECT_EQ(c.blockAlign, format.nBlockAlign);
        EXPECT_EQ(c.bytesPerSecond, format.nAvgBytesPerSec);
        EXPECT_EQ(0, format.cbSize);
    }
}

TEST_F(ModuleExportsTest, WaveHeaderHelperByExportedName) {
    auto fill = reinterpret_cast<FillWaveHeaderFn>(
        reinterpret_cast<void*>(GetProcAddress(Module(), kFillWaveHeaderName)));
    ASSERT_NE(nullptr, fill);
    // The values must agree with each other: 2 channels of 16 bits make blocks of 4 bytes, and
    // 44,100 × 4 = 176,400 bytes per second.
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    struct Case {
        std::int32_t dataBytes, trailingBytes;
        std::uint32_t riffSize;
    };
    // The RIFF size counts everything after its own field: the 44-byte header less 8, plus the
    // data and what trails it. That is 36 + 1,000 = 1,036, and 1,056 with 20 trailing bytes.
    const Case cases[] = {{1000, 0, 1036}, {1000, 20, 1056}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trailingBytes);
        unsigned char header[44];
        std::memset(header, 0xCC, sizeof(header));
        EXPECT_EQ(0, fill(header, c.dataBytes, &format, c.trailingBytes));
        EXPECT_EQ(0, std::memcmp(header, "RIFF", 4));
        EXPECT_EQ(c.riffSize, ReadU32(header + 4));
        EXPECT_EQ(0, std::memcmp(header + 8, "WAVEfmt ", 8));
        EXPECT_EQ(16u, ReadU32(header + 16));
        // The first 16 bytes of WAVEFORMATEX have the same layout as the format chunk of a PCM
        // file. The cbSize field after them isn't written, which is why the chunk size above is
        // 16.
        EXPECT_EQ(0, std::memcmp(header + 20, &format, 16));
        EXPECT_EQ(0, std::memcmp(header + 36, "data", 4));
        // Trailing bytes count in the RIFF size only; the data chunk keeps its own length in both
        // cases.
        EXPECT_EQ(static_cast<std::uint32_t>(c.dataBytes), ReadU32(header + 40));
    }
}

TEST_F(ModuleExportsTest, VersionRecordNamesTheModule) {
    std::wstring path = testsupport::ModulePath();
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    // A size of 0 means that the version resource is absent or can't be read.
    ASSERT_GT(size, 0u);
    // The pointers that VerQueryValueW returns below point into this buffer. It must outlive them,
    // and they must not be freed.
    std::vector<unsigned char> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_NE(nullptr, fixed);
    // The project's version as the build passes it to this test; the fourth field is 0.
    const DWORD high = (APE_PROJECT_VERSION_MAJOR << 16) | APE_PROJECT_VERSION_MINOR;
    // Each 32-bit half packs two 16-bit fields, the earlier one on top. A version 1.2.3 would give
    // 0x00010002 and 0x00030000.
    const DWORD low = APE_PROJECT_VERSION_PATCH << 16;
    EXPECT_EQ(high, fixed->dwFileVersionMS);
    EXPECT_EQ(low, fixed->dwFileVersionLS);
    EXPECT_EQ(high, fixed->dwProductVersionMS);
    EXPECT_EQ(low, fixed->dwProductVersionLS);

    // This mirrors an entry of the resource's translation list: the language comes first, then the
    // code page. The list may hold several entries, and the first one is used.
    struct Translation {
        WORD language, codePage;
    }* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    ASSERT_GE(length, sizeof(Translation));
    wchar_t query[64];
    // The string table is named by the language and the code page as four hex digits each: 0x0409
    // and 0x04B0 make 040904b0. The longest query built here has 39 characters, so 64 leave room
    // for the terminator.
    swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\InternalName", translation->language,
             translation->codePage);
    wchar_t* name = nullptr;
    ASSERT_TRUE(VerQueryValueW(data.data(), query, reinterpret_cast<void**>(&name), &length));
    EXPECT_STREQ(L"QuillfenAPEDec", name);
    for (const wchar_t* field : {L"FileVersion", L"ProductVersion"}) {
        swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language,
                 translation->codePage, field);
        wchar_t* text = nullptr;
        ASSERT_TRUE(VerQueryValueW(data.data(), query, reinterpret_cast<void**>(&text), &length));
        // The empty wide literal joins with the version macro's literal at compile time and makes
        // the whole text wide, so the macro can stay a narrow string.
        EXPECT_STREQ(L"" APE_PROJECT_VERSION, text) << field;
    }
}

}  // namespace
