// ApeByteStreamHandler: BeginCreateObject allocates the source's own work queue, puts the
// opening on it and returns; the work item opens the file through the public interface (the
// byte stream read in windows, or a link file by its path, since it names another file), makes
// the source, which keeps the queue, and completes the resolver's result. The refusals map the
// codec's reasons to the HRESULTs a resolver knows.
#include "mediafoundation/ape_byte_stream_handler.h"

#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "mediafoundation/ape_media_source.h"
#include "mediafoundation/mf_async_callback.h"
#include "mediafoundation/mf_byte_stream_reader.h"
#include "mediafoundation/mf_runtime.h"
#include "platform/com/ape_result.h"
#include "platform/com/wide_text.h"
#include "quillfen/ape.h"

namespace apemf {

namespace {

// The signature may stand behind an ID3v2 tag (a header, a body of at most 2^28 - 1 bytes
// and a footer) and then anywhere in the search window; this is all a refusal can need.
constexpr QWORD kResolutionBytes = 10 + 0x0FFFFFFF + 10 + 0x100000 + 4;

// A name's local path: a drive path or a UNC path, also behind "file://" or "file:///";
// empty for any other scheme.
std::wstring LocalPath(const std::wstring& name) {
    std::wstring path = name;
    if (_wcsnicmp(path.c_str(), L"file:///", 8) == 0)
        path.erase(0, 8);
    else if (_wcsnicmp(path.c_str(), L"file://", 7) == 0)
        path.erase(0, 7);
    const bool drive = path.size() > 2 && iswalpha(path[0]) && path[1] == L':' &&
                       (path[2] == L'\\' || path[2] == L'/');
    const bool unc = path.size() > 2 && path[0] == L'\\' && path[1] == L'\\';
    return drive || unc ? path : std::wstring();
}

bool IsLinkName(const std::wstring& name) {
    return name.size() >= 4 && _wcsicmp(name.c_str() + name.size() - 4, L".apl") == 0;
}

// The stream's origin name (the file it was opened from), else the resolver's URL.
std::wstring StreamName(IMFByteStream* stream, LPCWSTR url) {
    std::wstring name;
    IMFAttributes* attributes = nullptr;
    if (SUCCEEDED(stream->QueryInterface(__uuidof(IMFAttributes),
                                         reinterpret_cast<void**>(&attributes)))) {
        LPWSTR origin = nullptr;
        UINT32 length = 0;
        if (SUCCEEDED(attributes->GetAllocatedString(MF_BYTESTREAM_ORIGIN_NAME, &origin, &length)))
            name.assign(origin, length);
        CoTaskMemFree(origin);
        attributes->Release();
    }
    if (name.empty() && url != nullptr)
        name = url;
    return name;
}

// One opening: the work item that opens the stream's file and completes the caller's result.
class CreateRequest final : public OwnedAsyncCallback, public CBaseObject {
public:
    CreateRequest(IMFByteStream* stream, LPCWSTR url, IMFAsyncCallback* callback, IUnknown* state,
                  MfWorkQueue queue)
        : CBaseObject(TEXT("APE source request")),
          workQueue(std::move(queue)),
          byteStream(stream),
          sourceUrl(url != nullptr ? url : L""),
          resultCallback(callback),
          callerState(state) {
        byteStream->AddRef();
        resultCallback->AddRef();
        if (callerState != nullptr)
            callerState->AddRef();
    }

    STDMETHODIMP Invoke(IMFAsyncResult* /*pAsyncResult*/) override {
        workQueue.EnterWork();
        IMFMediaSource* source = nullptr;
        // The source takes the queue; a refused file leaves it to the request, which gives it
        // up when it goes.
        const HRESULT hr =
            CreateApeMediaSource(byteStream, sourceUrl.c_str(), std::move(workQueue), &source);
        // The result carries the source as its object, for EndCreateObject.
        IMFAsyncResult* result = nullptr;
        if (SUCCEEDED(mf::CreateAsyncResult(source, resultCallback, callerState, &result))) {
            result->SetStatus(hr);
            mf::InvokeCallback(result);
            result->Release();
        }
        if (source != nullptr)
            source->Release();
        return S_OK;
    }

private:
    ~CreateRequest() override {
        if (callerState != nullptr)
            callerState->Release();
        resultCallback->Release();
        byteStream->Release();
    }

    MfWorkQueue workQueue;
    IMFByteStream* const byteStream;
    const std::wstring sourceUrl;
    IMFAsyncCallback* const resultCallback;
    IUnknown* const callerState;
};

}  // namespace

HRESULT CreateApeMediaSource(IMFByteStream* stream, LPCWSTR url, MfWorkQueue queue,
                             IMFMediaSource** ppSource) {
    CheckPointer(stream, E_POINTER);
    CheckPointer(ppSource, E_POINTER);
    *ppSource = nullptr;
    const std::wstring name = StreamName(stream, url);
    qape_decoder* decoder = nullptr;
    std::unique_ptr<MfByteStreamReader> reader;
    qape_error error = QAPE_OK;
    if (IsLinkName(name)) {
        // A link file names its image by path: only a file on this machine can be followed.
        const std::wstring path = LocalPath(name);
        if (path.empty())
            return MF_E_UNSUPPORTED_SCHEME;
        error = qape_open_file(Utf8FromWide(path.c_str()).c_str(), &decoder, nullptr, 0);
    } else {
        reader = MfByteStreamReader::Create(stream);
        if (reader == nullptr)
            return MF_E_BYTESTREAM_UNKNOWN_LENGTH;
        const qape_reader callbacks = reader->Callbacks();
        error = qape_open_reader_buffered(&callbacks, &decoder, nullptr, 0);
    }
    if (error != QAPE_OK)
        return MediaSourceResultOf(error);
    return ApeMediaSource::Create(decoder, std::move(reader), std::move(queue), ppSource);
}

CUnknown* WINAPI ApeByteStreamHandler::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    // Without Media Foundation no source could be made: no handler is offered either.
    if (!mf::Available()) {
        if (phr != nullptr)
            *phr = mf::kMissing;
        return nullptr;
    }
    return CreatedObject(new (std::nothrow) ApeByteStreamHandler(pUnk), phr);
}

ApeByteStreamHandler::ApeByteStreamHandler(LPUNKNOWN pUnk)
    : CUnknown(TEXT("APE byte stream handler"), pUnk) {}

STDMETHODIMP ApeByteStreamHandler::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (riid == __uuidof(IMFByteStreamHandler))
        return GetInterface(static_cast<IMFByteStreamHandler*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP ApeByteStreamHandler::BeginCreateObject(IMFByteStream* pByteStream, LPCWSTR pwszURL,
                                                     DWORD dwFlags, IPropertyStore* /*pProps*/,
                                                     IUnknown** ppIUnknownCancelCookie,
                                                     IMFAsyncCallback* pCallback,
                                                     IUnknown* punkState) {
    if (ppIUnknownCancelCookie != nullptr)
        *ppIUnknownCancelCookie = nullptr;
    CheckPointer(pByteStream, E_POINTER);
    CheckPointer(pCallback, E_POINTER);
    if ((dwFlags & MF_RESOLUTION_MEDIASOURCE) == 0)
        return E_INVALIDARG;
    // Opening reads the file: on the source's own queue, not on the shared standard one.
    MfWorkQueue queue;
    HRESULT hr = queue.Allocate();
    if (FAILED(hr))
        return hr;
    const DWORD queueId = queue.Id();
    auto* request = new (std::nothrow)
        CreateRequest(pByteStream, pwszURL, pCallback, punkState, std::move(queue));
    if (request == nullptr)
        return E_OUTOFMEMORY;
    hr = mf::PutWorkItem(queueId, request, nullptr);
    request->Release();
    return hr;
}

STDMETHODIMP ApeByteStreamHandler::EndCreateObject(IMFAsyncResult* pResult,
                                                   MF_OBJECT_TYPE* pObjectType,
                                                   IUnknown** ppObject) {
    CheckPointer(pResult, E_POINTER);
    CheckPointer(pObjectType, E_POINTER);
    CheckPointer(ppObject, E_POINTER);
    *pObjectType = MF_OBJECT_INVALID;
    *ppObject = nullptr;
    HRESULT hr = pResult->GetStatus();
    if (FAILED(hr))
        return hr;
    hr = pResult->GetObject(ppObject);
    if (SUCCEEDED(hr))
        *pObjectType = MF_OBJECT_MEDIASOURCE;
    return hr;
}

STDMETHODIMP ApeByteStreamHandler::CancelObjectCreation(IUnknown* /*pIUnknownCancelCookie*/) {
    return E_NOTIMPL;
}

STDMETHODIMP ApeByteStreamHandler::GetMaxNumberOfBytesRequiredForResolution(QWORD* pqwBytes) {
    CheckPointer(pqwBytes, E_POINTER);
    *pqwBytes = kResolutionBytes;
    return S_OK;
}

}  // namespace apemf
