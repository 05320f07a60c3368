// Paths, module loading, filter creation and running programs for the Wine tests. The module is
// loaded by path and kept loaded, so COM's later loads by the registered path find the same
// instance.
#include "test_support.h"

#include <cstdio>
#include <cstdlib>

namespace testsupport {

// {3C843705-74FB-4F2E-8A37-4D153D373CF1}
const CLSID kFilterClsid = {
    0x3c843705, 0x74fb, 0x4f2e, {0x8a, 0x37, 0x4d, 0x15, 0x3d, 0x37, 0x3c, 0xf1}};
// {5947E5AE-DD14-4FB3-921D-AE1092EE0319}
const CLSID kParserClsid = {
    0x5947e5ae, 0xdd14, 0x4fb3, {0x92, 0x1d, 0xae, 0x10, 0x92, 0xee, 0x03, 0x19}};
// {8C51F056-FB9B-414E-8701-FFD274132333}
const GUID kApeStreamSubtype = {
    0x8c51f056, 0xfb9b, 0x414e, {0x87, 0x01, 0xff, 0xd2, 0x74, 0x13, 0x23, 0x33}};

// Each byte is widened on its own and never decoded as UTF-8, so only ASCII paths come through
// unchanged. The input should be absolute: "/tmp/a.ape" becomes "Z:\tmp\a.ape".
std::wstring WindowsPath(const char* unixPath) {
    std::wstring path = L"Z:";
    for (const char* p = unixPath; *p != '\0'; p++)
        path += (*p == '/') ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*p));
    return path;
}

std::wstring ModulePath() {
    return WindowsPath(APE_MODULE_PATH);
}

namespace {
// Set by the first RealFixture call that finds the folder absent and never cleared, so one miss
// marks the whole run.
bool g_realFilesMissed = false;
}  // namespace

// Only the folder is checked, not the named file. A path is returned even after a miss, so the
// caller has to ask RealFilesMissed before relying on it.
std::wstring RealFixture(const char* name) {
    const char* chosen = std::getenv("APE_REAL_FIXTURES");
    // A variable that is set but empty counts as unset.
    std::wstring path =
        WindowsPath((chosen != nullptr && *chosen != '\0') ? chosen : APE_REAL_FIXTURES);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (!g_realFilesMissed &&
        (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)) {
        g_realFilesMissed = true;
        std::fprintf(stderr, "skipped: the real APE files are not there (%ls)\n", path.c_str());
    }
    path += L'\\';
    for (const char* p = name; *p != '\0'; p++) path += static_cast<wchar_t>(*p);
    return path;
}

bool RealFilesMissed() {
    return g_realFilesMissed;
}

HMODULE Module() {
    // The load is tried once, on the first call; a failure is kept as null for the rest of the
    // process, and ModuleTest::SetUp turns it into a test failure.
    static HMODULE module = LoadLibraryW(ModulePath().c_str());
    return module;
}

HRESULT ModuleCanUnloadNow() {
    using CanUnloadNow = HRESULT(WINAPI*)();
    // The step through void* avoids compiler warnings about casting between unrelated function
    // pointer types.
    auto function = reinterpret_cast<CanUnloadNow>(
        reinterpret_cast<void*>(GetProcAddress(Module(), "DllCanUnloadNow")));
    // A missing export gives E_FAIL, which the S_OK check in TearDown reports as a failure.
    return function != nullptr ? function() : E_FAIL;
}

HRESULT CreateFromModule(const CLSID& clsid, ComPtr<IBaseFilter>* filter) {
    using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    auto function = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(Module(), "DllGetClassObject")));
    if (function == nullptr)
        return E_FAIL;
    ComPtr<IClassFactory> factory;
    HRESULT hr = function(clsid, IID_IClassFactory, factory.OutVoid());
    if (FAILED(hr))
        return hr;
    // The local factory pointer lets go of its reference on return, so afterwards only the
    // caller's filter counts as a live object of the module.
    return factory->CreateInstance(nullptr, IID_IBaseFilter, filter->OutVoid());
}

HRESULT CreateFilterFromModule(ComPtr<IBaseFilter>* filter) {
    return CreateFromModule(kFilterClsid, filter);
}

HRESULT CreateFilter(ComPtr<IBaseFilter>* filter) {
    return CoCreateInstance(kFilterClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                            filter->OutVoid());
}

// gtest's ASSERT macros need a function returning void, hence EXPECT with explicit returns. The
// result is empty when creation or the interface query fails, but a failed Load still hands back
// the filter, with the failure recorded.
ComPtr<IBaseFilter> LoadedFilter(const std::wstring& path) {
    ComPtr<IBaseFilter> filter;
    HRESULT hr = CreateFilterFromModule(&filter);
    EXPECT_EQ(S_OK, hr);
    if (FAILED(hr))
        return {};
    ComPtr<IFileSourceFilter> source;
    EXPECT_EQ(S_OK, filter.As(IID_IFileSourceFilter, &source));
    if (!source)
        return {};
    EXPECT_EQ(S_OK, source->Load(path.c_str(), nullptr));
    return filter;
}

// Takes the first pin enumerated without asking its direction, so it suits filters with a single
// pin; PinOf is the one that checks direction.
ComPtr<IPin> OutputPin(IBaseFilter* filter) {
    ComPtr<IPin> pin;
    ComPtr<IEnumPins> pins;
    if (filter == nullptr || FAILED(filter->EnumPins(pins.Out())))
        return pin;
    ULONG fetched = 0;
    if (pins->Next(1, pin.Out(), &fetched) != S_OK || fetched != 1)
        pin.Reset();
    return pin;
}

ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION dir) {
    ComPtr<IEnumPins> pins;
    if (filter == nullptr || FAILED(filter->EnumPins(pins.Out())))
        return {};
    ComPtr<IPin> pin;
    // Out() releases the pin of the previous turn before the slot is filled again. The fetched
    // count may be null because just one pin is requested.
    while (pins->Next(1, pin.Out(), nullptr) == S_OK) {
        PIN_DIRECTION d = PINDIR_INPUT;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == dir)
            return pin;
    }
    return {};
}

bool MapperFindsPcmSource(const CLSID& clsid, DWORD merit) {
    ComPtr<IFilterMapper2> mapper;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFilterMapper2, mapper.OutVoid())))
        return false;
    // One pair of major type and subtype, which is why the call below passes a count of 1 for two
    // GUIDs.
    GUID types[2] = {MEDIATYPE_Audio, MEDIASUBTYPE_PCM};
    ComPtr<IEnumMoniker> monikers;
    if (FAILED(mapper->EnumMatchingFilters(monikers.Out(), 0, TRUE, merit, FALSE, 0, nullptr,
                                           nullptr, nullptr, FALSE, TRUE, 1, types, nullptr,
                                           nullptr)) ||
        !monikers)
        return false;
    // The braced text of a GUID takes 38 characters and a terminator, so 40 is enough.
    wchar_t wanted[40];
    StringFromGUID2(clsid, wanted, 40);
    bool found = false;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.Out(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.OutVoid())))
            continue;
        VARIANT value;
        VariantInit(&value);
        if (SUCCEEDED(bag->Read(L"CLSID", &value, nullptr)) && value.vt == VT_BSTR &&
            _wcsicmp(value.bstrVal, wanted) == 0)
            found = true;
        // Frees the string that Read allocated, and must run on every turn, match or not.
        VariantClear(&value);
    }
    return found;
}

int RunProgram(const std::wstring& command, const std::wstring& outputPath, DWORD timeoutMs,
               const std::wstring& errorPath) {
    // The handles have to be inheritable, as must the flag given to CreateProcessW, or the child
    // could not use them as its standard streams.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE nowhere = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherit, OPEN_EXISTING, 0, nullptr);
    auto fileOr = [&](const std::wstring& path) {
        return path.empty() ? nowhere
                            : CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE out = fileOr(outputPath);
    HANDLE err = fileOr(errorPath);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nowhere;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    // Under load Wine now and then fails to create a process at all (seen about once in a
    // few thousand starts on two busy processors); the same start a moment later succeeds.
    BOOL started = FALSE;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0)
            Sleep(500);
        // CreateProcessW may write into its command line buffer, so each attempt gets a fresh
        // copy.
        std::wstring line = command;
        started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                 &startup, &process);
    }
    // The child holds its own inherited copies by now. `out` and `err` may both be `nowhere`,
    // which is skipped here and closed once below.
    for (HANDLE h : {out, err})
        if (h != nowhere && h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    if (nowhere != INVALID_HANDLE_VALUE)
        CloseHandle(nowhere);
    if (!started)
        return -1;
    // Stays -1 when the wait times out, the same result as a program that could not start.
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_TIMEOUT)
        TerminateProcess(process.hProcess, static_cast<UINT>(-1));
    else
        GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

void ModuleTest::SetUp() {
    ASSERT_NE(nullptr, Module()) << "cannot load the module";
}

void ModuleTest::TearDown() {
    // Runs after the test body's locals are gone but before the fixture's members are destroyed,
    // so a derived fixture must release COM pointers it keeps as members before this check.
    EXPECT_EQ(S_OK, ModuleCanUnloadNow()) << "objects of the module are still alive";
}

int Regsvr32(const std::wstring& program, const std::wstring& module, bool unregister) {
    // Both paths are quoted so that spaces survive; unregistering yields "regsvr32.exe" /s /u
    // "Z:\...", each path in its quotes.
    return RunProgram(L"\"" + program + L"\" /s " + (unregister ? L"/u " : L"") + L"\"" + module +
                      L"\"");
}

int Regsvr32(bool unregister) {
    return Regsvr32(L"regsvr32.exe", ModulePath(), unregister);
}

std::wstring ReadString(HKEY root, const std::wstring& key, const wchar_t* name, REGSAM view,
                        const wchar_t* noKey) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, &h) != ERROR_SUCCESS)
        return noKey;
    wchar_t data[2048] = {};
    // Registry strings may be stored without a terminator. Holding back one character of the
    // zeroed buffer keeps the text terminated; a value over 4094 bytes fails the query and reads
    // as "<missing>".
    DWORD bytes = sizeof(data) - sizeof(wchar_t);
    DWORD type = 0;
    const LONG rc =
        RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS && type == REG_SZ ? data : L"<missing>";
}

bool KeyExists(HKEY root, const std::wstring& key, REGSAM view) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

}  // namespace testsupport
