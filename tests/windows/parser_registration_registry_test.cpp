// Registration of the parser form beside the source form, in the registry test prefix: the
// parser's class key, its filter-mapper entry (a stream of our subtype in, audio/PCM out, a
// merit above the generic parsers), the check bytes that give APE files our subtype, and that
// unregistration removes all of it and nothing of the system's.
#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using testsupport::ComPtr;
using testsupport::Regsvr32;

const wchar_t kParserClassKey[] = L"CLSID\\{5947E5AE-DD14-4FB3-921D-AE1092EE0319}";
const wchar_t kSourceClassKey[] = L"CLSID\\{3C843705-74FB-4F2E-8A37-4D153D373CF1}";
const wchar_t kStreamKey[] = L"Media Type\\{E436EB83-524F-11CE-9F53-0020AF0BA770}";
const wchar_t kCheckBytesKey[] =
    L"Media Type\\{E436EB83-524F-11CE-9F53-0020AF0BA770}\\{8C51F056-FB9B-414E-8701-FFD274132333}";
const wchar_t kAsyncReaderText[] = L"{E436EBB5-524F-11CE-9F53-0020AF0BA770}";
constexpr DWORD kParserMerit = 0x800100;

// A string value under HKEY_CLASSES_ROOT, or "<missing>".
std::wstring ReadString(const std::wstring& key, const wchar_t* name) {
    return testsupport::ReadString(HKEY_CLASSES_ROOT, key, name);
}

bool KeyExists(const wchar_t* key) {
    return testsupport::KeyExists(HKEY_CLASSES_ROOT, key);
}

// The names of a key's subkeys.
std::vector<std::wstring> Subkeys(const wchar_t* key) {
    std::vector<std::wstring> names;
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; i++) {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(h, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    RegCloseKey(h);
    return names;
}

// A filter that the system's filter mapper offers: its class identifier as text, and the merit
// of its registration.
struct Offered {
    std::wstring clsid;
    DWORD merit = 0;
};

// The filters that the mapper offers for an input of `subtype` streams, in its order (the best
// first). (Asking for a merit above the normal one would skip the whole category of
// DirectShow filters, whose own merit is the normal one.)
std::vector<Offered> StreamParsers(const GUID& subtype) {
    std::vector<Offered> found;
    ComPtr<IFilterMapper2> mapper;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFilterMapper2, mapper.OutVoid())))
        return found;
    GUID types[2] = {MEDIATYPE_Stream, subtype};
    ComPtr<IEnumMoniker> monikers;
    if (FAILED(mapper->EnumMatchingFilters(monikers.Out(), 0, TRUE, 0, TRUE, 1, types, nullptr,
                                           nullptr, FALSE, FALSE, 0, nullptr, nullptr, nullptr)) ||
        !monikers)
        return found;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.Out(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.OutVoid())))
            continue;
        Offered offered;
        VARIANT value;
        VariantInit(&value);
        if (SUCCEEDED(bag->Read(L"CLSID", &value, nullptr)) && value.vt == VT_BSTR) {
            offered.clsid = value.bstrVal;
            for (wchar_t& c : offered.clsid) c = static_cast<wchar_t>(towupper(c));
        }
        VariantClear(&value);
        // The registration's record: a version, then the merit.
        if (SUCCEEDED(bag->Read(L"FilterData", &value, nullptr)) &&
            value.vt == (VT_ARRAY | VT_UI1) && value.parray->rgsabound[0].cElements >= 8) {
            const auto* bytes = static_cast<const BYTE*>(value.parray->pvData);
            offered.merit = static_cast<DWORD>(bytes[4]) | (static_cast<DWORD>(bytes[5]) << 8) |
                            (static_cast<DWORD>(bytes[6]) << 16) |
                            (static_cast<DWORD>(bytes[7]) << 24);
        }
        VariantClear(&value);
        found.push_back(offered);
    }
    return found;
}

const wchar_t kParserText[] = L"{5947E5AE-DD14-4FB3-921D-AE1092EE0319}";

bool Lists(const std::vector<Offered>& filters, const wchar_t* clsid) {
    return std::any_of(filters.begin(), filters.end(),
                       [&](const Offered& f) { return f.clsid == clsid; });
}

class ParserRegistrationTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        ASSERT_EQ(0, Regsvr32(true));
    }
};

TEST_F(ParserRegistrationTest, WritesTheClassTheMapperEntryAndTheCheckBytes) {
    ASSERT_FALSE(KeyExists(kParserClassKey));
    ASSERT_FALSE(KeyExists(kCheckBytesKey));
    EXPECT_FALSE(Lists(StreamParsers(testsupport::kApeStreamSubtype), kParserText));
    ASSERT_EQ(0, Regsvr32(false));

    EXPECT_EQ(L"Quillfen APE Parser", ReadString(kParserClassKey, nullptr));
    const std::wstring server = std::wstring(kParserClassKey) + L"\\InprocServer32";
    EXPECT_EQ(0, _wcsicmp(testsupport::ModulePath().c_str(),
                          ReadString(server.c_str(), nullptr).c_str()));
    EXPECT_EQ(L"Both", ReadString(server.c_str(), L"ThreadingModel"));
    // The source form is there as before, with its extension key.
    EXPECT_EQ(L"Quillfen APE DirectShow Filter", ReadString(kSourceClassKey, nullptr));
    EXPECT_EQ(L"{3C843705-74FB-4F2E-8A37-4D153D373CF1}",
              ReadString(L"Media Type\\Extensions\\.ape", L"Source Filter"));

    // Offered first, with its merit, for streams of our subtype, and for a stream of unknown
    // subtype too, above the generic parsers registered for any stream.
    for (const GUID& subtype : {testsupport::kApeStreamSubtype, GUID_NULL}) {
        const std::vector<Offered> offered = StreamParsers(subtype);
        ASSERT_FALSE(offered.empty());
        EXPECT_EQ(kParserText, offered.front().clsid);
        EXPECT_EQ(kParserMerit, offered.front().merit);
        for (std::size_t i = 1; i < offered.size(); i++) EXPECT_LT(offered[i].merit, kParserMerit);
    }
    // Its output is a source of PCM audio, as the source form's pin.
    EXPECT_TRUE(testsupport::MapperFindsPcmSource(testsupport::kParserClsid, MERIT_NORMAL));

    // The system's reader gives files starting with "MAC " our subtype.
    EXPECT_EQ(L"0,4,,4D414320", ReadString(kCheckBytesKey, L"0"));
    EXPECT_EQ(0, _wcsicmp(kAsyncReaderText, ReadString(kCheckBytesKey, L"Source Filter").c_str()));
}

TEST_F(ParserRegistrationTest, UnregisteringRemovesAllOfItAndNothingOfTheSystems) {
    const std::vector<std::wstring> before = Subkeys(kStreamKey);
    ASSERT_FALSE(before.empty()) << "the system registers check bytes of its own";
    ASSERT_EQ(0, Regsvr32(false));
    ASSERT_EQ(before.size() + 1, Subkeys(kStreamKey).size());
    ASSERT_EQ(0, Regsvr32(true));
    EXPECT_FALSE(KeyExists(kParserClassKey));
    EXPECT_FALSE(KeyExists(kCheckBytesKey));
    EXPECT_FALSE(Lists(StreamParsers(GUID_NULL), kParserText));
    EXPECT_EQ(before, Subkeys(kStreamKey));
    // Unregistering what is not registered is no failure.
    EXPECT_EQ(0, Regsvr32(true));
}

}  // namespace
