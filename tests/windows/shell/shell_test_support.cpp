// What the shell tests share: the handlers' classes, file streams, the counting stream, the
// canonical names, keys and types of every property a handler may give (written out here from
// the system's property schema, apart from the module's own declarations), and reading a
// thumbnail's DIB section.
#include "shell_test_support.h"

#include <shlwapi.h>

#include <cstdlib>
#include <cstring>

namespace shelltest {

// {D140A963-496D-4632-9369-E0BDCAC4DBD1}
const CLSID kPropertyHandlerClsid = {
    0xd140a963, 0x496d, 0x4632, {0x93, 0x69, 0xe0, 0xbd, 0xca, 0xc4, 0xdb, 0xd1}};
// {DD63C8E9-B38C-4EEF-8BE9-612E25D7E681}
const CLSID kThumbnailHandlerClsid = {
    0xdd63c8e9, 0xb38c, 0x4eef, {0x8b, 0xe9, 0x61, 0x2e, 0x25, 0xd7, 0xe6, 0x81}};

namespace {

// The format ids are kept as text and parsed by Known. A property's name does not tell its set: in
// the table System.Media.Year sits under kMusic and System.Media.Duration under kAudio.
const wchar_t kSummary[] = L"{F29F85E0-4FF9-1068-AB91-08002B27B3D9}";
const wchar_t kMusic[] = L"{56A3372E-CE9C-11D2-9F0E-006097C686F6}";
const wchar_t kMedia[] = L"{64440492-4C8B-11D1-8B70-080036B11A03}";
const wchar_t kAudio[] = L"{64440490-4C8B-11D1-8B70-080036B11A03}";
const wchar_t kAudioVbr[] = L"{E6822FEE-8C17-4D62-823C-8E9CFCBD1D5C}";
// VT_VECTOR is a flag joined to the element type. ReadAll compares the whole vt, so a single
// string given where a list is due does not pass.
constexpr VARTYPE kStrings = VT_VECTOR | VT_LPWSTR;

// A property that a handler gives but that has no row here makes ReadAll fail the test, so a new
// property needs its row too.
const struct KnownProperty {
    const char* name;
    const wchar_t* fmtid;
    DWORD pid;
    VARTYPE type;
} kKnown[] = {
    {"System.Title", kSummary, 2, VT_LPWSTR},
    {"System.Comment", kSummary, 6, VT_LPWSTR},
    {"System.Music.Artist", kMusic, 2, kStrings},
    {"System.Music.AlbumTitle", kMusic, 4, VT_LPWSTR},
    {"System.Media.Year", kMusic, 5, VT_UI4},
    {"System.Music.TrackNumber", kMusic, 7, VT_UI4},
    {"System.Music.Genre", kMusic, 11, kStrings},
    {"System.Music.AlbumArtist", kMusic, 13, VT_LPWSTR},  // one string in the schema
    {"System.Music.PartOfSet", kMusic, 37, VT_LPWSTR},
    {"System.Copyright", kMedia, 11, VT_LPWSTR},
    {"System.Music.Composer", kMedia, 19, kStrings},
    {"System.Audio.Format", kAudio, 2, VT_LPWSTR},
    {"System.Media.Duration", kAudio, 3, VT_UI8},
    {"System.Audio.EncodingBitrate", kAudio, 4, VT_UI4},
    {"System.Audio.SampleRate", kAudio, 5, VT_UI4},
    {"System.Audio.SampleSize", kAudio, 6, VT_UI4},
    {"System.Audio.ChannelCount", kAudio, 7, VT_UI4},
    {"System.Audio.IsVariableBitRate", kAudioVbr, 100, VT_BOOL},
};

// Both parts of the key must match, because ids repeat between sets: 2 is the title, the artist or
// the audio format depending on fmtid. The pointer returned leads into the static table, so nobody
// frees it.
const KnownProperty* Known(const PROPERTYKEY& key) {
    for (const KnownProperty& k : kKnown) {
        GUID fmtid = {};
        if (SUCCEEDED(CLSIDFromString(k.fmtid, &fmtid)) && IsEqualGUID(fmtid, key.fmtid) &&
            k.pid == key.pid)
            return &k;
    }
    return nullptr;
}

// Odd values become text in angle brackets instead of failing here, so they show up in the
// caller's comparison. The text is a copy, and v still owns its strings.
std::wstring TextOf(const PROPVARIANT& v) {
    switch (v.vt) {
        case VT_LPWSTR:
            return v.pwszVal != nullptr ? v.pwszVal : L"<null>";
        case VT_UI4:
            return std::to_wstring(v.ulVal);
        case VT_UI8:
            return std::to_wstring(v.uhVal.QuadPart);
        case VT_BOOL:
            // VARIANT_TRUE is -1, not 1: a handler that stores a plain 1 gets "<bad bool>".
            return v.boolVal == VARIANT_TRUE    ? L"true"
                   : v.boolVal == VARIANT_FALSE ? L"false"
                                                : L"<bad bool>";
        // The elements {"A", "B"} give "A | B", and an empty vector gives an empty text.
        case VT_VECTOR | VT_LPWSTR: {
            std::wstring text;
            for (ULONG i = 0; i < v.calpwstr.cElems; i++) {
                if (i > 0)
                    text += L" | ";
                text += v.calpwstr.pElems[i] != nullptr ? v.calpwstr.pElems[i] : L"<null>";
            }
            return text;
        }
        // Still reachable from ReadAll, whose type check records a failure and carries on.
        default:
            return L"<type " + std::to_wstring(v.vt) + L">";
    }
}

}  // namespace

ComPtr<IStream> FileStream(const std::wstring& path) {
    ComPtr<IStream> stream;
    // FALSE means the file is not created, so a wrong path is an error. STGM_SHARE_DENY_NONE lets
    // several streams have the same file open at once.
    const HRESULT hr = SHCreateStreamOnFileEx(path.c_str(), STGM_READ | STGM_SHARE_DENY_NONE,
                                              FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, stream.Out());
    EXPECT_EQ(S_OK, hr) << std::string(path.begin(), path.end());
    return stream;
}

// The stream holds a reference of its own to inner, which must not be null. Its own count starts
// at 1, the creator's reference, to be given back through Release since the destructor is private.
CountingStream::CountingStream(IStream* inner) : m_inner(inner) {
    m_inner->AddRef();
}

CountingStream::~CountingStream() {
    m_inner->Release();
}

STDMETHODIMP CountingStream::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IStream) ||
        IsEqualIID(riid, IID_ISequentialStream)) {
        *ppv = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CountingStream::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CountingStream::Release() {
    // The new count is kept in a local because m_cRef is gone once the object has deleted itself.
    const LONG n = InterlockedDecrement(&m_cRef);
    if (n == 0)
        delete this;
    return static_cast<ULONG>(n);
}

STDMETHODIMP CountingStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    // The count goes to a local first, since a caller may pass a null pcbRead and the bytes must
    // be added all the same. Bytes read again after a Seek back count again.
    ULONG got = 0;
    const HRESULT hr = m_inner->Read(pv, cb, &got);
    m_read += got;
    if (pcbRead != nullptr)
        *pcbRead = got;
    return hr;
}

STDMETHODIMP CountingStream::Write(const void*, ULONG, ULONG*) {
    // The failure is recorded as well as returned, so a handler that ignores the error code still
    // fails the test.
    ADD_FAILURE() << "a read-only handler wrote to its stream";
    return STG_E_ACCESSDENIED;
}

STDMETHODIMP CountingStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
    return m_inner->Seek(move, origin, position);
}

STDMETHODIMP CountingStream::SetSize(ULARGE_INTEGER) {
    ADD_FAILURE() << "a read-only handler resized its stream";
    return STG_E_ACCESSDENIED;
}

// Not passed on to m_inner: bytes copied there would go round the counter in Read.
STDMETHODIMP CountingStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) {
    return E_NOTIMPL;
}

STDMETHODIMP CountingStream::Commit(DWORD) {
    return S_OK;
}

STDMETHODIMP CountingStream::Revert() {
    return S_OK;
}

STDMETHODIMP CountingStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
    return STG_E_INVALIDFUNCTION;
}

STDMETHODIMP CountingStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
    return STG_E_INVALIDFUNCTION;
}

STDMETHODIMP CountingStream::Stat(STATSTG* stat, DWORD flags) {
    return m_inner->Stat(stat, flags);
}

// A clone of the inner stream would likewise be read uncounted.
STDMETHODIMP CountingStream::Clone(IStream**) {
    return E_NOTIMPL;
}

std::map<std::string, std::wstring> ReadAll(IPropertyStore* store) {
    std::map<std::string, std::wstring> all;
    DWORD count = 0;
    // EXPECT throughout, as gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns a map.
    EXPECT_EQ(S_OK, store->GetCount(&count));
    for (DWORD i = 0; i < count; i++) {
        PROPERTYKEY key = {};
        EXPECT_EQ(S_OK, store->GetAt(i, &key));
        const KnownProperty* known = Known(key);
        if (known == nullptr) {
            // A GUID's text with its braces is 38 characters, 39 with the closing zero, so 40 are
            // enough.
            wchar_t guid[40] = {};
            StringFromGUID2(key.fmtid, guid, 40);
            ADD_FAILURE() << "an unknown key " << std::string(guid, guid + 38) << " " << key.pid;
            continue;
        }
        PROPVARIANT value;
        // Starts as VT_EMPTY, which keeps the type check and PropVariantClear well defined if
        // GetValue leaves the value alone.
        PropVariantInit(&value);
        EXPECT_EQ(S_OK, store->GetValue(key, &value)) << known->name;
        EXPECT_EQ(known->type, value.vt) << known->name;
        // Must come before the assignment, whose operator[] would itself insert the name.
        EXPECT_EQ(0u, all.count(known->name)) << known->name << " twice";
        all[known->name] = TextOf(value);
        // Frees the strings the value holds, so it has to follow TextOf, which reads them.
        PropVariantClear(&value);
    }
    return all;
}

std::map<std::string, std::wstring> PropertiesOf(const std::wstring& path, HRESULT* hr) {
    ComPtr<IInitializeWithStream> init;
    EXPECT_EQ(S_OK, CreateHandler(kPropertyHandlerClsid, IID_IInitializeWithStream, &init));
    ComPtr<IStream> stream = FileStream(path);
    if (!init || !stream)
        return {};
    const HRESULT result = init->Initialize(stream.Get(), STGM_READ);
    // A caller that passes hr judges the result itself; without it anything but S_OK fails the
    // test here.
    if (hr != nullptr)
        *hr = result;
    else
        EXPECT_EQ(S_OK, result);
    ComPtr<IPropertyStore> store;
    if (FAILED(result) || FAILED(init.As(IID_IPropertyStore, &store)))
        return {};
    return ReadAll(store.Get());
}

std::size_t Thumbnail::Varied() const {
    std::size_t varied = 0;
    // With no pixels the loop does not run, so front() is not called on an empty vector.
    for (std::uint32_t p : pixels) varied += p != pixels.front() ? 1 : 0;
    return varied;
}

Thumbnail ThumbnailOf(const std::wstring& path, UINT side, HRESULT* initHr) {
    Thumbnail thumbnail;
    ComPtr<IInitializeWithStream> init;
    EXPECT_EQ(S_OK, CreateHandler(kThumbnailHandlerClsid, IID_IInitializeWithStream, &init));
    ComPtr<IStream> stream = FileStream(path);
    // The default Thumbnail carries E_FAIL and no pixels.
    if (!init || !stream)
        return thumbnail;
    const HRESULT hr = init->Initialize(stream.Get(), STGM_READ);
    if (initHr != nullptr)
        *initHr = hr;
    else
        EXPECT_EQ(S_OK, hr);
    ComPtr<IThumbnailProvider> provider;
    if (FAILED(hr) || FAILED(init.As(__uuidof(IThumbnailProvider), &provider))) {
        thumbnail.hr = hr;
        return thumbnail;
    }
    // A non-null dummy, never a real handle: only a handler that sets the pointer to null itself
    // passes the check after a failure.
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
    thumbnail.hr = provider->GetThumbnail(side, &bitmap, &thumbnail.alpha);
    if (FAILED(thumbnail.hr)) {
        EXPECT_EQ(nullptr, bitmap) << "a failure hands out no bitmap";
        return thumbnail;
    }
    DIBSECTION dib = {};
    // GetObjectW fills a whole DIBSECTION only for a DIB section; for other bitmaps it returns the
    // smaller size of a BITMAP.
    EXPECT_EQ(static_cast<int>(sizeof(dib)), GetObjectW(bitmap, sizeof(dib), &dib))
        << "a DIB section";
    thumbnail.width = dib.dsBmih.biWidth;
    // Rows top-down or bottom-up: the gradients of the tests tell which.
    thumbnail.height = std::abs(dib.dsBmih.biHeight);
    thumbnail.bitsPerPixel = dib.dsBmih.biBitCount;
    // At 32 bits a pixel is one uint32 and rows need no padding, so 64 x 32 is 2048 values in one
    // run. At other depths the pixels stay empty.
    if (dib.dsBm.bmBits != nullptr && thumbnail.bitsPerPixel == 32 && thumbnail.width > 0 &&
        thumbnail.height > 0) {
        const auto* bits = static_cast<const std::uint32_t*>(dib.dsBm.bmBits);
        thumbnail.pixels.assign(bits, bits + thumbnail.width * thumbnail.height);
    }
    // The bitmap belongs to whoever asked for it, and its bits go with it, so it is deleted only
    // after the pixels are copied.
    DeleteObject(bitmap);
    return thumbnail;
}

}  // namespace shelltest
