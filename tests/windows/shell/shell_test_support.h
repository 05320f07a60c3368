// Shared ground of the shell handler tests, which do what Explorer does (Wine's own shell
// never asks for handlers): the handlers created by class, initialised with streams of the
// system's own file stream (SHCreateStreamOnFileEx), optionally behind a stream that counts
// what is read; every property of a store read by its canonical name and type; and the
// pixels of a thumbnail.
#pragma once

#include <propsys.h>
#include <thumbcache.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace shelltest {

using testsupport::ComPtr;

extern const CLSID kPropertyHandlerClsid;
extern const CLSID kThumbnailHandlerClsid;

// A read-only stream of the file at `path` (fails the test and returns null when it cannot).
ComPtr<IStream> FileStream(const std::wstring& path);

// Delegates to another stream and counts the bytes read through it; Read can be made to fail
// from a position on.
class CountingStream : public IStream {
public:
    explicit CountingStream(IStream* inner);
    std::uint64_t BytesRead() const { return m_read; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    STDMETHODIMP SetSize(ULARGE_INTEGER size) override;
    STDMETHODIMP CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                        ULARGE_INTEGER* written) override;
    STDMETHODIMP Commit(DWORD flags) override;
    STDMETHODIMP Revert() override;
    STDMETHODIMP LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) override;
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) override;
    STDMETHODIMP Stat(STATSTG* stat, DWORD flags) override;
    STDMETHODIMP Clone(IStream** stream) override;

private:
    virtual ~CountingStream();
    volatile LONG m_cRef = 1;
    IStream* m_inner;
    std::uint64_t m_read = 0;
};

// A handler of `clsid` made through COM by its registered class, as Explorer makes it.
template <typename T>
HRESULT CreateHandler(const CLSID& clsid, REFIID iid, ComPtr<T>* handler) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, handler->OutVoid());
}

// Every property of a store: GetCount, GetAt and GetValue for each, by the property's
// canonical name ("System.Title"), its value as text (numbers in decimal, the strings of a
// vector joined by " | ", a boolean as "true" or "false"). A key the test does not know, a
// value of another type than the property's, or a key given twice fails the test.
std::map<std::string, std::wstring> ReadAll(IPropertyStore* store);

// A property handler initialised with a stream of `path`: its Initialize result in *hr, and
// its properties when that succeeded.
std::map<std::string, std::wstring> PropertiesOf(const std::wstring& path, HRESULT* hr = nullptr);

// A thumbnail's size and pixels (BGRA, top-down rows).
struct Thumbnail {
    HRESULT hr = E_FAIL;
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    LONG width = 0;
    LONG height = 0;
    WORD bitsPerPixel = 0;
    std::vector<std::uint32_t> pixels;
    // How many pixels differ from the first one.
    std::size_t Varied() const;
};
// The thumbnail handler initialised with `path` (its result in *initHr) asked for a
// thumbnail of `side`.
Thumbnail ThumbnailOf(const std::wstring& path, UINT side, HRESULT* initHr = nullptr);

}  // namespace shelltest
