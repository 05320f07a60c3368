// Shared ground of the tests that run under Wine: a small COM pointer, the paths of the
// module and of the real fixture files (in Windows form), the module loaded once per
// process, its object count (through DllCanUnloadNow), and filter and graph helpers.
// COM is initialised (multithreaded) by the test program's main for its whole run.
#pragma once

#include <dshow.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace testsupport {

// Owns one reference to a COM interface.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr& other) : m_p(other.m_p) {
        if (m_p != nullptr)
            m_p->AddRef();
    }
    ComPtr& operator=(const ComPtr& other) {
        ComPtr copy(other);
        std::swap(m_p, copy.m_p);
        return *this;
    }
    ~ComPtr() { Reset(); }

    void Reset() {
        if (m_p != nullptr)
            m_p->Release();
        m_p = nullptr;
    }
    // For out-parameters: releases what is held, then hands out the slot.
    T** Out() {
        Reset();
        return &m_p;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // QueryInterface into another pointer type.
    template <typename U>
    HRESULT As(REFIID iid, ComPtr<U>* out) const {
        return m_p->QueryInterface(iid, out->OutVoid());
    }

private:
    T* m_p = nullptr;
};

// The class identifiers of the module's filters: the source, and the parser; and the stream
// subtype that the parser's check bytes give APE files.
extern const CLSID kFilterClsid;
extern const CLSID kParserClsid;
extern const GUID kApeStreamSubtype;

// "Z:\..." form of a path on the host.
std::wstring WindowsPath(const char* unixPath);
// The module file, and a file of the real fixtures by its name: in the folder that the
// environment variable APE_REAL_FIXTURES names when set, else in the one the build was
// configured with. When the folder is not there, the test that asked is reported as skipped
// (the program ends with kSkippedStatus) and says so once.
std::wstring ModulePath();
std::wstring RealFixture(const char* name);
bool RealFilesMissed();
constexpr int kSkippedStatus = 77;

// The module, loaded once for the whole process so that COM never unloads it between tests
// and its object count stays readable.
HMODULE Module();
// The module's own DllCanUnloadNow: S_OK once no object and no lock is left.
HRESULT ModuleCanUnloadNow();

// A new filter straight from the module's class factory (no registry involved).
HRESULT CreateFilterFromModule(ComPtr<IBaseFilter>* filter);
// A new filter of class `clsid` straight from the module's class factory.
HRESULT CreateFromModule(const CLSID& clsid, ComPtr<IBaseFilter>* filter);
// A new filter through CoCreateInstance (needs the module registered).
HRESULT CreateFilter(ComPtr<IBaseFilter>* filter);
// A filter that has loaded `path`; fails the test when it cannot.
ComPtr<IBaseFilter> LoadedFilter(const std::wstring& path);
// The filter's one pin.
ComPtr<IPin> OutputPin(IBaseFilter* filter);
// The first pin of a filter in the direction `dir`.
ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION dir);
// Whether the system's filter mapper lists the filter `clsid` among those of at least
// `merit` that have an audio/PCM output pin.
bool MapperFindsPcmSource(const CLSID& clsid, DWORD merit);

// Runs the command line `command` and waits at most `timeoutMs`: its exit code, or -1 when it
// cannot start or does not end in time (it is then ended). Its standard output goes to the
// file `outputPath` and its standard error to `errorPath` when they are named, its other
// streams (and else those too) nowhere.
int RunProgram(const std::wstring& command, const std::wstring& outputPath = L"",
               DWORD timeoutMs = 60000, const std::wstring& errorPath = L"");

// Registers (or with `unregister`, unregisters) `module` silently with the regsvr32 at
// `program`: its exit code. Without them, the module under test with the regsvr32 of the
// program's own width.
int Regsvr32(const std::wstring& program, const std::wstring& module, bool unregister);
int Regsvr32(bool unregister);
// The string value `name` of `key` under `root`, in the registry view `view` (0: the
// program's own): its text, `noKey` where the key is not there, "<missing>" where the key
// has no such string.
std::wstring ReadString(HKEY root, const std::wstring& key, const wchar_t* name, REGSAM view = 0,
                        const wchar_t* noKey = L"<missing>");
bool KeyExists(HKEY root, const std::wstring& key, REGSAM view = 0);

// Every test derived from this one ends with the module's objects all released.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace testsupport
