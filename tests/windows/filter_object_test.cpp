// The filter object as an application sees it: creation through COM, loading real files,
// the one pin and its media type, the failure cases of loading, its interfaces and
// aggregation, and joining a graph (including creation through the ".ape" extension key).
#include <qnetwork.h>

#include <cstring>
#include <string>

#include "test_support.h"

namespace {

using testsupport::ComPtr;
using testsupport::kFilterClsid;
using testsupport::LoadedFilter;
using testsupport::OutputPin;
using testsupport::RealFixture;

// Its length is 3550 ms. The tests below expect that as 35500000, because DirectShow counts time
// in units of 100 ns.
const char kStereo16[] = "v3990-l3000-stereo16.ape";

// Returns a new reference that the ComPtr releases. The check is an EXPECT because gtest's ASSERT
// macros return without a value and so compile only in functions returning void.
ComPtr<IFileSourceFilter> FileSource(IBaseFilter* filter) {
    ComPtr<IFileSourceFilter> source;
    EXPECT_EQ(S_OK, filter->QueryInterface(IID_IFileSourceFilter, source.OutVoid()));
    return source;
}

// GetCurFile's name, "" when it gives none.
std::wstring CurrentFile(IBaseFilter* filter) {
    LPOLESTR name = nullptr;
    EXPECT_EQ(S_OK, FileSource(filter)->GetCurFile(&name, nullptr));
    std::wstring result = name != nullptr ? name : L"";
    // GetCurFile hands over a string from the COM task allocator, so the caller frees it once it
    // is copied. CoTaskMemFree accepts null, so the case without a name needs no branch.
    CoTaskMemFree(name);
    return result;
}

// Starts from -1, which no test expects, so a pin without IMediaSeeking shows up as a wrong
// duration as well as a failed query.
LONGLONG Duration(IPin* pin) {
    ComPtr<IMediaSeeking> seeking;
    EXPECT_EQ(S_OK, pin->QueryInterface(IID_IMediaSeeking, seeking.OutVoid()));
    LONGLONG duration = -1;
    if (seeking) {
        EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
    }
    return duration;
}

// The type of a pin that has no file. It is not all zero: bFixedSizeSamples is TRUE and
// lSampleSize is 1, so a zeroed structure that the filter never filled in fails here.
void ExpectDefaultMediaType(const AM_MEDIA_TYPE& mt) {
    EXPECT_TRUE(IsEqualGUID(GUID_NULL, mt.majortype));
    EXPECT_TRUE(IsEqualGUID(GUID_NULL, mt.subtype));
    EXPECT_TRUE(IsEqualGUID(GUID_NULL, mt.formattype));
    EXPECT_EQ(TRUE, mt.bFixedSizeSamples);
    EXPECT_EQ(FALSE, mt.bTemporalCompression);
    EXPECT_EQ(1u, mt.lSampleSize);
    EXPECT_EQ(0u, mt.cbFormat);
    EXPECT_EQ(nullptr, mt.pbFormat);
    EXPECT_EQ(nullptr, mt.pUnk);
}

// 16-bit stereo at 44100 Hz, as every complete real fixture holds.
void ExpectStereo16MediaType(const AM_MEDIA_TYPE& mt) {
    EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Audio, mt.majortype));
    EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_PCM, mt.subtype));
    EXPECT_TRUE(IsEqualGUID(FORMAT_WaveFormatEx, mt.formattype));
    EXPECT_EQ(TRUE, mt.bFixedSizeSamples);
    EXPECT_EQ(FALSE, mt.bTemporalCompression);
    EXPECT_EQ(1u, mt.lSampleSize);
    EXPECT_EQ(nullptr, mt.pUnk);
    // Both asserts guard the copy below: 18 is the packed size of WAVEFORMATEX, so a shorter or
    // missing block is never read. A failed ASSERT leaves this helper only; the calling test
    // carries on.
    ASSERT_EQ(18u, mt.cbFormat);
    ASSERT_NE(nullptr, mt.pbFormat);
    WAVEFORMATEX format;
    std::memcpy(&format, mt.pbFormat, sizeof(format));
    EXPECT_EQ(WAVE_FORMAT_PCM, format.wFormatTag);
    EXPECT_EQ(2, format.nChannels);
    EXPECT_EQ(44100u, format.nSamplesPerSec);
    // The derived fields must agree with the basic ones: a block is 2 channels × 16 bits / 8 = 4
    // bytes, and 44100 blocks × 4 bytes give 176400 bytes per second.
    EXPECT_EQ(176400u, format.nAvgBytesPerSec);
    EXPECT_EQ(4, format.nBlockAlign);
    EXPECT_EQ(16, format.wBitsPerSample);
    EXPECT_EQ(0, format.cbSize);
}

// Frees what the structure owns but not the structure itself. Types that came from an enumerator
// are allocated too and need a CoTaskMemFree of their own after this call.
void FreeFormat(AM_MEDIA_TYPE& mt) {
    CoTaskMemFree(mt.pbFormat);
    mt.pbFormat = nullptr;
    if (mt.pUnk != nullptr)
        mt.pUnk->Release();
}

// Loads `file` through COM and checks the name, the offered type and the duration.
void ExpectLoadsWithFormat(const char* file, LONGLONG duration) {
    SCOPED_TRACE(file);
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, testsupport::CreateFilter(&filter));
    std::wstring path = RealFixture(file);
    // No media type is passed along, so the format checked below has to come from the file.
    EXPECT_EQ(S_OK, FileSource(filter.Get())->Load(path.c_str(), nullptr));

    AM_MEDIA_TYPE mt = {};
    LPOLESTR name = nullptr;
    // Both results now belong to the caller: the name is freed with CoTaskMemFree and the format
    // block with FreeFormat.
    ASSERT_EQ(S_OK, FileSource(filter.Get())->GetCurFile(&name, &mt));
    ASSERT_NE(nullptr, name);
    EXPECT_EQ(path, std::wstring(name));
    CoTaskMemFree(name);
    ExpectStereo16MediaType(mt);
    FreeFormat(mt);

    ComPtr<IPin> pin = OutputPin(filter.Get());
    ASSERT_TRUE(pin);
    EXPECT_EQ(duration, Duration(pin.Get()));

    // The pin enumerates exactly that one type.
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(S_OK, pin->EnumMediaTypes(types.Out()));
    AM_MEDIA_TYPE* offered[2] = {};
    ULONG fetched = 0;
    // Asking for two and getting S_FALSE with one fetched proves in a single call that there is
    // one entry and no second.
    EXPECT_EQ(S_FALSE, types->Next(2, offered, &fetched));
    ASSERT_EQ(1u, fetched);
    ExpectStereo16MediaType(*offered[0]);
    FreeFormat(*offered[0]);
    CoTaskMemFree(offered[0]);
}

// The base class checks in TearDown that nothing of the module is left, so a test must give back
// each reference, including those that arrive inside structures such as PIN_INFO.
class FilterObjectTest : public testsupport::ModuleTest {};

TEST_F(FilterObjectTest, CreatedThroughComWithOnePcmOutPin) {
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, testsupport::CreateFilter(&filter));

    ComPtr<IEnumPins> pins;
    ASSERT_EQ(S_OK, filter->EnumPins(pins.Out()));
    IPin* found[2] = {};
    ULONG fetched = 0;
    EXPECT_EQ(S_FALSE, pins->Next(2, found, &fetched));
    ASSERT_EQ(1u, fetched);
    // Next already added a reference for the caller. Storing the raw pointer through Out() lets
    // the ComPtr take that reference over without adding another.
    ComPtr<IPin> pin;
    *pin.Out() = found[0];

    PIN_INFO info = {};
    ASSERT_EQ(S_OK, pin->QueryPinInfo(&info));
    EXPECT_STREQ(L"PCM Out", info.achName);
    EXPECT_EQ(PINDIR_OUTPUT, info.dir);
    EXPECT_EQ(static_cast<IBaseFilter*>(filter.Get()), info.pFilter);
    // QueryPinInfo adds a reference to the filter it reports. Without this Release the filter
    // would outlive the test.
    if (info.pFilter != nullptr)
        info.pFilter->Release();

    LPWSTR id = nullptr;
    ASSERT_EQ(S_OK, pin->QueryId(&id));
    EXPECT_STREQ(L"1", id);
    CoTaskMemFree(id);

    ComPtr<IPin> byId;
    EXPECT_EQ(S_OK, filter->FindPin(L"1", byId.Out()));
    // FindPin must hand out the very object the enumerator gave, not a second pin that looks
    // alike.
    EXPECT_EQ(pin.Get(), byId.Get());
    // The id is matched as a whole, and the pin's display name is not accepted in its place.
    for (const wchar_t* other : {L"2", L"0", L"PCM Out", L""}) {
        EXPECT_EQ(VFW_E_NOT_FOUND, filter->FindPin(other, byId.Out())) << other;
        // byId held the pin after the successful lookup, so finding it empty here shows that a
        // failed lookup leaves no old pointer behind.
        EXPECT_FALSE(byId);
    }
}

TEST_F(FilterObjectTest, LoadsRealFilesAndOffersTheirFormat) {
    struct Case {
        const char* file;
        LONGLONG duration;  // lengthMs × 10000
    };
    // The first three cases must give the same 35500000 despite the tags their names announce. The
    // header-only cases show that loading and the duration need no audio data: 3684 ms × 10000 =
    // 36840000, and 15629 ms × 10000 = 156290000.
    const Case cases[] = {
        {"v3990-l3000-stereo16.ape", 35500000},
        {"v3990-l3000-stereo16-apetag-id3v1.ape", 35500000},
        {"v3990-l3000-stereo16-id3v2.ape", 35500000},
        {"v3960-l2000-header-only.ape", 36840000},
        // Below version 3930 the legacy decoder serves the file; this one has headers only.
        {"v3900-l4000-header-only.ape", 156290000},
    };
    for (const Case& c : cases) ExpectLoadsWithFormat(c.file, c.duration);
}

// Each case runs on a fresh filter and goes through the same steps: Load fails, the name stays,
// the type is the default one, the pin refuses it, and a good file then loads into the same
// object.
TEST_F(FilterObjectTest, LoadFailuresLeaveTheFilterWithoutFile) {
    // Text and nothing at all behind the extension the factory handles.
    wchar_t folder[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
    // GetTempPathW ends its result with a backslash, so the names can be appended directly. The
    // process id keeps test processes that run in parallel off each other's files.
    const std::wstring stem = std::wstring(folder) + std::to_wstring(GetCurrentProcessId());
    const std::wstring textFile = stem + L"_text.ape";
    const std::wstring emptyFile = stem + L"_empty.mac";
    ASSERT_TRUE(CopyFileW(RealFixture("FACTS.md").c_str(), textFile.c_str(), FALSE));
    // CopyFileW copies the attributes too. If the fixture is read-only, its copy would be as well,
    // and the DeleteFileW at the end would fail.
    SetFileAttributesW(textFile.c_str(), FILE_ATTRIBUTE_NORMAL);
    // CREATE_ALWAYS truncates a file left by an earlier run, so the file is certain to have zero
    // bytes when the handle is closed.
    HANDLE empty = CreateFileW(emptyFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, empty);
    CloseHandle(empty);

    struct Case {
        const char* what;
        std::wstring path;
    };
    const Case cases[] = {
        {"missing file", RealFixture("no-such-file.ape")},
        {"extension not handled", RealFixture("FACTS.md")},
        {"APE data behind another extension", RealFixture(kStereo16) + L".wav"},
        {"text behind .ape", textFile},
        {"empty file", emptyFile},
        {"damaged header fields", RealFixture("damaged-header-a.ape")},
        {"damaged old header, sample rate 0", RealFixture("damaged-header-b.ape")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(S_OK, testsupport::CreateFilter(&filter));
        ComPtr<IFileSourceFilter> source = FileSource(filter.Get());
        // The cause does not show in the result: a missing file, a wrong extension and a damaged
        // header all give E_FAIL.
        EXPECT_EQ(E_FAIL, source->Load(c.path.c_str(), nullptr));
        // The name is kept, the media type stays empty.
        AM_MEDIA_TYPE mt = {};
        LPOLESTR name = nullptr;
        ASSERT_EQ(S_OK, source->GetCurFile(&name, &mt));
        ASSERT_NE(nullptr, name);
        EXPECT_EQ(c.path, std::wstring(name));
        CoTaskMemFree(name);
        // mt was zeroed before the call, so the two non-zero fields prove that GetCurFile filled
        // it in. The default type has no format block, so nothing needs freeing.
        ExpectDefaultMediaType(mt);
        // Without a file the pin cannot connect.
        ComPtr<IPin> pin = OutputPin(filter.Get());
        // The pin refuses even the type that GetCurFile has just reported, since the default type
        // only stands for having none.
        EXPECT_EQ(S_FALSE, pin->QueryAccept(&mt));
        // A later Load may try again.
        std::wstring good = RealFixture(kStereo16);
        // A failed Load does not use up the filter's one file; after a successful one, further
        // calls are turned away, as SecondLoadKeepsTheOpenFileAndItsName checks.
        EXPECT_EQ(S_OK, source->Load(good.c_str(), nullptr));
        EXPECT_EQ(good, CurrentFile(filter.Get()));
    }
    DeleteFileW(textFile.c_str());
    DeleteFileW(emptyFile.c_str());
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, testsupport::CreateFilter(&filter));
    // A null name is rejected with its own code and, unlike the failures above, leaves no name to
    // report.
    EXPECT_EQ(E_POINTER, FileSource(filter.Get())->Load(nullptr, nullptr));
    EXPECT_EQ(L"", CurrentFile(filter.Get()));
}

TEST_F(FilterObjectTest, SecondLoadKeepsTheOpenFileAndItsName) {
    std::wstring first = RealFixture(kStereo16);
    ComPtr<IBaseFilter> filter = LoadedFilter(first);
    ASSERT_TRUE(filter);
    ComPtr<IFileSourceFilter> source = FileSource(filter.Get());
    for (const char* other : {"v3960-l2000-header-only.ape", "no-such-file.ape"}) {
        SCOPED_TRACE(other);
        std::wstring path = RealFixture(other);
        // The existing and the missing file get the same answer. S_FALSE counts as success for the
        // SUCCEEDED macro, so a caller has to compare the exact value to notice that its file was
        // not taken.
        EXPECT_EQ(S_FALSE, source->Load(path.c_str(), nullptr));
        EXPECT_EQ(first, CurrentFile(filter.Get()));
        // The duration must still be that of the first file, 35500000, and not the 36840000 that
        // the header-only file would give.
        EXPECT_EQ(35500000, Duration(OutputPin(filter.Get()).Get()));
    }
}

TEST_F(FilterObjectTest, GetCurFileBeforeAnyLoad) {
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, testsupport::CreateFilter(&filter));
    ComPtr<IFileSourceFilter> source = FileSource(filter.Get());

    EXPECT_EQ(E_POINTER, source->GetCurFile(nullptr, nullptr));
    // A pointer value of 1 can't pass for null, so the check proves that GetCurFile itself writes
    // null when there is no name, and still returns S_OK.
    LPOLESTR name = reinterpret_cast<LPOLESTR>(1);
    EXPECT_EQ(S_OK, source->GetCurFile(&name, nullptr));
    EXPECT_EQ(nullptr, name);

    AM_MEDIA_TYPE mt;
    // Filling the structure with 0xCC makes each field wrong to begin with, so a field GetCurFile
    // leaves untouched fails the comparison.
    std::memset(&mt, 0xCC, sizeof(mt));
    name = reinterpret_cast<LPOLESTR>(1);
    EXPECT_EQ(S_OK, source->GetCurFile(&name, &mt));
    EXPECT_EQ(nullptr, name);
    ExpectDefaultMediaType(mt);
}

TEST_F(FilterObjectTest, LinkFileDescribesItsRange) {
    // A link file naming one second of a real file (blocks 44,100 to 88,200 at 44,100 Hz);
    // its duration is the range's, not the 3.55 s of the image.
    wchar_t folder[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
    std::wstring link = std::wstring(folder) + L"filter_object_test.apl";
    static const unsigned char kMarker[] = {0x5B, 0x4D, 0x6F, 0x6E, 0x6B, 0x65, 0x79, 0x27,
                                            0x73, 0x20, 0x41, 0x75, 0x64, 0x69, 0x6F, 0x20,
                                            0x49, 0x6D, 0x61, 0x67, 0x65, 0x20, 0x4C, 0x69,
                                            0x6E, 0x6B, 0x20, 0x46, 0x69, 0x6C, 0x65, 0x5D};
    // kMarker has no terminating zero, so its length must be passed along; otherwise the string
    // would run on past the array.
    std::string text(reinterpret_cast<const char*>(kMarker), sizeof(kMarker));
    text += "\r\nImage File=";
    for (wchar_t ch : RealFixture(kStereo16)) text += static_cast<char>(ch);
    // The range holds 88200 - 44100 = 44100 blocks, which at 44100 Hz is one second, or 10000000
    // units of 100 ns.
    text += "\r\nStart Block=44100\r\nFinish Block=88200\r\n";
    HANDLE file = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    // Checked only after the handle is closed, so that a failing assert does not leave the file
    // open.
    ASSERT_EQ(text.size(), written);

    {
        // The filter lives in its own block, so that it is released before the link file is
        // deleted.
        ComPtr<IBaseFilter> filter = LoadedFilter(link);
        ASSERT_TRUE(filter);
        // The filter reports the link file that was loaded, not the image it names.
        EXPECT_EQ(link, CurrentFile(filter.Get()));
        EXPECT_EQ(10000000, Duration(OutputPin(filter.Get()).Get()));
    }
    DeleteFileW(link.c_str());
}

TEST_F(FilterObjectTest, InterfacesOfFilterAndPin) {
    ComPtr<IBaseFilter> filter = LoadedFilter(RealFixture(kStereo16));
    ASSERT_TRUE(filter);
    struct Case {
        const char* name;
        const IID* iid;
        HRESULT expected;
    };
    // Seeking and the pin interface belong to the pin, which is an object of its own, so the
    // filter has to refuse both. The pin's table below refuses IBaseFilter in the same way.
    const Case filterCases[] = {
        {"IUnknown", &IID_IUnknown, S_OK},
        {"IBaseFilter", &IID_IBaseFilter, S_OK},
        {"IMediaFilter", &IID_IMediaFilter, S_OK},
        {"IPersist", &IID_IPersist, S_OK},
        {"IAMovieSetup", &IID_IAMovieSetup, S_OK},
        {"IFileSourceFilter", &IID_IFileSourceFilter, S_OK},
        {"IAMMediaContent", &__uuidof(IAMMediaContent), S_OK},
        {"IDispatch", &IID_IDispatch, S_OK},
        {"IMediaSeeking", &IID_IMediaSeeking, E_NOINTERFACE},
        {"IPin", &IID_IPin, E_NOINTERFACE},
    };
    ComPtr<IUnknown> identity;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_IUnknown, identity.OutVoid()));
    for (const Case& c : filterCases) {
        SCOPED_TRACE(c.name);
        ComPtr<IUnknown> itf;
        // Each COM interface begins with the methods of IUnknown, so one pointer type can hold
        // whichever interface is asked for.
        EXPECT_EQ(c.expected, filter->QueryInterface(*c.iid, itf.OutVoid()));
        EXPECT_EQ(c.expected == S_OK, static_cast<bool>(itf));
        if (!itf)
            continue;
        // Every interface leads back to the same identity.
        ComPtr<IUnknown> back;
        ASSERT_EQ(S_OK, itf->QueryInterface(IID_IUnknown, back.OutVoid()));
        // COM guarantees equal pointers for one object only when IUnknown is asked for; pointers
        // to its other interfaces may differ.
        EXPECT_EQ(identity.Get(), back.Get());
    }
    EXPECT_EQ(E_POINTER, filter->QueryInterface(IID_IBaseFilter, nullptr));

    ComPtr<IPin> pin = OutputPin(filter.Get());
    ASSERT_TRUE(pin);
    const Case pinCases[] = {
        {"IUnknown", &IID_IUnknown, S_OK},
        {"IPin", &IID_IPin, S_OK},
        {"IQualityControl", &IID_IQualityControl, S_OK},
        {"IMediaSeeking", &IID_IMediaSeeking, S_OK},
        {"IBaseFilter", &IID_IBaseFilter, E_NOINTERFACE},
    };
    for (const Case& c : pinCases) {
        SCOPED_TRACE(c.name);
        ComPtr<IUnknown> itf;
        EXPECT_EQ(c.expected, pin->QueryInterface(*c.iid, itf.OutVoid()));
        EXPECT_EQ(c.expected == S_OK, static_cast<bool>(itf));
    }
    // The seeking part leads back to the pin.
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(S_OK, pin->QueryInterface(IID_IMediaSeeking, seeking.OutVoid()));
    ComPtr<IPin> again;
    ASSERT_EQ(S_OK, seeking->QueryInterface(IID_IPin, again.OutVoid()));
    EXPECT_EQ(pin.Get(), again.Get());

    CLSID clsid = {};
    ComPtr<IPersist> persist;
    ASSERT_EQ(S_OK, filter.As(IID_IPersist, &persist));
    EXPECT_EQ(S_OK, persist->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(kFilterClsid, clsid));
    EXPECT_EQ(E_POINTER, persist->GetClassID(nullptr));
}

TEST_F(FilterObjectTest, SeekingInterfaceAloneKeepsTheFilterAlive) {
    // Declared outside the block so that it outlives the filter and pin pointers, which are
    // released at the block's end.
    ComPtr<IMediaSeeking> seeking;
    {
        ComPtr<IBaseFilter> filter = LoadedFilter(RealFixture(kStereo16));
        ASSERT_TRUE(filter);
        ASSERT_EQ(S_OK, OutputPin(filter.Get()).As(IID_IMediaSeeking, &seeking));
    }
    // Only IMediaSeeking is held now: the filter lives on behind it.
    EXPECT_EQ(S_FALSE, testsupport::ModuleCanUnloadNow()) << "the filter is gone";
    LONGLONG duration = 0;
    EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
    EXPECT_EQ(35500000, duration);
    // One second into the file, within its 3.55 s. The call has to work although the filter is in
    // no graph and its pin is unconnected.
    LONGLONG start = 10000000;
    EXPECT_EQ(S_OK, seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr,
                                          AM_SEEKING_NoPositioning));

    // Its QueryInterface reaches the pin, with the pin's identity, and through it the filter.
    ComPtr<IPin> pin;
    ASSERT_EQ(S_OK, seeking->QueryInterface(IID_IPin, pin.OutVoid()));
    ComPtr<IUnknown> fromSeeking;
    ComPtr<IUnknown> fromPin;
    ASSERT_EQ(S_OK, seeking->QueryInterface(IID_IUnknown, fromSeeking.OutVoid()));
    ASSERT_EQ(S_OK, pin->QueryInterface(IID_IUnknown, fromPin.OutVoid()));
    EXPECT_EQ(fromPin.Get(), fromSeeking.Get());
    PIN_INFO info = {};
    ASSERT_EQ(S_OK, pin->QueryPinInfo(&info));
    ASSERT_NE(nullptr, info.pFilter);
    // The reference from QueryPinInfo must go as well, or seeking would not be the last one to
    // hold the filter.
    info.pFilter->Release();
    // Once these three are released, seeking holds the only reference, and it goes when the test
    // ends.
    pin.Reset();
    fromPin.Reset();
    fromSeeking.Reset();
    // The last reference, released through IMediaSeeking, destroys the filter (TearDown
    // checks that nothing of the module is left).
}

// An outer object that counts the references its inner filter hands on to it.
class Outer : public IUnknown {
public:
    // Follows the aggregation rule: the outer object answers for IUnknown itself and passes other
    // interfaces to the inner one. It adds no reference for those, because the inner object's
    // interfaces already count on the outer.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner != nullptr ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    // Only counts and never deletes, because the object lives on the test's stack.
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
    virtual ~Outer() = default;

    // Starts at 1 for the test's own hold, so a count of 1 means that the inner filter holds
    // nothing on the outer object.
    long refs = 1;
    // The inner object's own IUnknown, which is not delegated to the outer. It is a raw pointer
    // that the test releases last.
    IUnknown* inner = nullptr;
};

TEST_F(FilterObjectTest, AggregatedFilterDelegatesToItsOuterObject) {
    Outer outer;
    // COM allows only IID_IUnknown to be requested when an outer object is passed; it yields the
    // inner object's own IUnknown.
    ASSERT_EQ(S_OK, CoCreateInstance(kFilterClsid, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&outer.inner)));
    ASSERT_NE(nullptr, outer.inner);
    EXPECT_EQ(1, outer.refs) << "creation refers to the inner object only";

    IFileSourceFilter* source = nullptr;
    ASSERT_EQ(S_OK, outer.inner->QueryInterface(IID_IFileSourceFilter,
                                                reinterpret_cast<void**>(&source)));
    EXPECT_EQ(2, outer.refs) << "an interface of the inner object refers to the outer";
    IUnknown* viaOuter = nullptr;
    // Asked through one of the filter's interfaces, IUnknown must lead to the outer object. The
    // count goes from 2 to 3 here and back to 2 with the Release below.
    ASSERT_EQ(S_OK, source->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaOuter)));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), viaOuter);
    viaOuter->Release();
    std::wstring path = RealFixture(kStereo16);
    EXPECT_EQ(S_OK, source->Load(path.c_str(), nullptr));
    source->Release();
    EXPECT_EQ(1, outer.refs);
    // This Release goes to the inner object's own count, which the outer's does not include. Zero
    // means that the filter is destroyed.
    EXPECT_EQ(0u, outer.inner->Release());
}

TEST_F(FilterObjectTest, JoinsAGraphAndReportsItsInfo) {
    ComPtr<IBaseFilter> filter = LoadedFilter(RealFixture(kStereo16));
    ASSERT_TRUE(filter);
    {
        ComPtr<IFilterGraph> graph;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IFilterGraph, graph.OutVoid()));
        ASSERT_EQ(S_OK, graph->AddFilter(filter.Get(), L"APE source"));

        FILTER_INFO info = {};
        ASSERT_EQ(S_OK, filter->QueryFilterInfo(&info));
        EXPECT_STREQ(L"APE source", info.achName);
        ASSERT_NE(nullptr, info.pGraph);
        // The two pointers may be different interfaces of the graph, so both are reduced to
        // IUnknown before they are compared.
        ComPtr<IUnknown> a, b;
        info.pGraph->QueryInterface(IID_IUnknown, a.OutVoid());
        graph->QueryInterface(IID_IUnknown, b.OutVoid());
        EXPECT_EQ(a.Get(), b.Get());
        // QueryFilterInfo added a reference to the graph, which has to be given back. After
        // RemoveFilter below pGraph is null and there is nothing to release.
        info.pGraph->Release();

        ASSERT_EQ(S_OK, graph->RemoveFilter(filter.Get()));
        ASSERT_EQ(S_OK, filter->QueryFilterInfo(&info));
        EXPECT_EQ(nullptr, info.pGraph);
    }
    // Starts from a non-null value to show that the method clears the output even though it
    // returns E_NOTIMPL.
    LPWSTR vendor = reinterpret_cast<LPWSTR>(1);
    EXPECT_EQ(E_NOTIMPL, filter->QueryVendorInfo(&vendor));
    EXPECT_EQ(nullptr, vendor);
    EXPECT_EQ(E_POINTER, filter->QueryFilterInfo(nullptr));
}

TEST_F(FilterObjectTest, GraphCreatesOurFilterForTheExtension) {
    // A private copy: the graph opens the file denying write sharing before it creates the
    // source, which fails while filters of parallel tests hold the shared fixture open.
    wchar_t folder[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
    std::wstring path =
        std::wstring(folder) + L"extension_" + std::to_wstring(GetCurrentProcessId()) + L".ape";
    ASSERT_TRUE(CopyFileW(RealFixture(kStereo16).c_str(), path.c_str(), FALSE));
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    {
        ComPtr<IGraphBuilder> graph;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, graph.OutVoid()));
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(S_OK, graph->AddSourceFilter(path.c_str(), L"source", filter.Out()));
        CLSID clsid = {};
        EXPECT_EQ(S_OK, filter->GetClassID(&clsid));
        if (IsEqualCLSID(CLSID_AsyncReader, clsid)) {
            // Some graph managers (Wine's among them) never consult the extension key and
            // always hand local files to their own file reader; the key itself is checked
            // by the registration tests.
            EXPECT_EQ(S_OK, graph->RemoveFilter(filter.Get()));
            // The reader may hold the file open, so filter and graph are released before the
            // deletion. GTEST_SKIP returns from the test, so the cleanup at its end is not reached
            // and has to be done here.
            filter.Reset();
            graph.Reset();
            DeleteFileW(path.c_str());
            GTEST_SKIP() << "this graph manager ignores Media Type\\Extensions";
        }
        EXPECT_TRUE(IsEqualCLSID(kFilterClsid, clsid));
        // The matching name shows that the graph not only created the filter but also called its
        // Load with the path.
        EXPECT_EQ(path, CurrentFile(filter.Get()));
        EXPECT_EQ(S_OK, graph->RemoveFilter(filter.Get()));
    }
    DeleteFileW(path.c_str());
}

TEST_F(FilterObjectTest, StatesAndClockOfAnUnconnectedFilter) {
    ComPtr<IBaseFilter> filter = LoadedFilter(RealFixture(kStereo16));
    ASSERT_TRUE(filter);
    // Begins with a state other than the expected one, so a GetState that writes nothing is
    // noticed.
    FILTER_STATE state = State_Running;
    EXPECT_EQ(S_OK, filter->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);
    EXPECT_EQ(E_POINTER, filter->GetState(0, nullptr));

    // Pause, Run and Stop must succeed without a connected pin. GetState with a timeout of 0
    // returns S_OK after each, so the change is complete at once and not still pending.
    EXPECT_EQ(S_OK, filter->Pause());
    EXPECT_EQ(S_OK, filter->GetState(0, &state));
    EXPECT_EQ(State_Paused, state);
    EXPECT_EQ(S_OK, filter->Run(0));
    EXPECT_EQ(S_OK, filter->GetState(0, &state));
    EXPECT_EQ(State_Running, state);
    EXPECT_EQ(S_OK, filter->Stop());
    EXPECT_EQ(S_OK, filter->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);

    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IReferenceClock, clock.OutVoid()));
    EXPECT_EQ(S_OK, filter->SetSyncSource(clock.Get()));
    ComPtr<IReferenceClock> got;
    EXPECT_EQ(S_OK, filter->GetSyncSource(got.Out()));
    EXPECT_EQ(clock.Get(), got.Get());
    EXPECT_EQ(S_OK, filter->SetSyncSource(nullptr));
    EXPECT_EQ(S_OK, filter->GetSyncSource(got.Out()));
    // got still held the clock from the first query, so an empty pointer shows that
    // SetSyncSource(nullptr) removed it.
    EXPECT_FALSE(got);
}

TEST_F(FilterObjectTest, EnumeratorsStepSkipResetAndClone) {
    ComPtr<IBaseFilter> filter = LoadedFilter(RealFixture(kStereo16));
    ASSERT_TRUE(filter);
    ComPtr<IPin> pin = OutputPin(filter.Get());
    ASSERT_TRUE(pin);

    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(S_OK, pin->EnumMediaTypes(types.Out()));
    AM_MEDIA_TYPE* mt[2] = {};
    EXPECT_EQ(E_INVALIDARG, types->Next(2, mt, nullptr)) << "more than one needs a count";
    // S_OK also shows that the rejected Next did not move the position: the only entry was still
    // there to be skipped.
    EXPECT_EQ(S_OK, types->Skip(1));
    // A value other than 0 shows that Next writes the count even when it delivers nothing.
    ULONG fetched = 7;
    EXPECT_EQ(S_FALSE, types->Next(1, mt, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(S_FALSE, types->Skip(1));
    EXPECT_EQ(S_OK, types->Reset());
    ComPtr<IEnumMediaTypes> clone;
    ASSERT_EQ(S_OK, types->Clone(clone.Out()));
    // For a single entry the count may be left out, since the return value alone tells whether it
    // was delivered.
    EXPECT_EQ(S_OK, clone->Next(1, mt, nullptr));
    ExpectStereo16MediaType(*mt[0]);
    FreeFormat(*mt[0]);
    CoTaskMemFree(mt[0]);
    // clone now stands behind the only entry while types was still at the start. The S_FALSE below
    // can therefore only come from the position taken over from clone.
    ASSERT_EQ(S_OK, clone->Clone(types.Out()));
    EXPECT_EQ(S_FALSE, types->Next(1, mt, &fetched)) << "a clone keeps the position";

    ComPtr<IEnumPins> pins;
    ASSERT_EQ(S_OK, filter->EnumPins(pins.Out()));
    EXPECT_EQ(S_OK, pins->Skip(1));
    EXPECT_EQ(S_FALSE, pins->Skip(1));
    EXPECT_EQ(S_OK, pins->Reset());
    ComPtr<IEnumPins> pinsClone;
    ASSERT_EQ(S_OK, pins->Clone(pinsClone.Out()));
    ComPtr<IPin> first;
    // The clone was taken after Reset, so it starts at the first pin, which must be the same
    // object that OutputPin returned.
    EXPECT_EQ(S_OK, pinsClone->Next(1, first.Out(), nullptr));
    EXPECT_EQ(pin.Get(), first.Get());
}

}  // namespace
