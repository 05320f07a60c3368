// The binding of MFPlat.DLL: loaded from the system folder the first time any of its
// functions is asked for, its exports looked up once; the DLL then stays loaded for the
// process's life, as an import would. Each call forwards, or answers kMissing.
#include "mediafoundation/mf_runtime.h"

#include "platform/com/system_library.h"

namespace apemf::mf {

namespace {

struct Functions {
    bool bound = false;
    decltype(&MFCreateEventQueue) createEventQueue = nullptr;
    decltype(&MFCreateAsyncResult) createAsyncResult = nullptr;
    decltype(&MFInvokeCallback) invokeCallback = nullptr;
    decltype(&MFPutWorkItem) putWorkItem = nullptr;
    decltype(&MFAllocateWorkQueue) allocateWorkQueue = nullptr;
    decltype(&MFUnlockWorkQueue) unlockWorkQueue = nullptr;
    decltype(&MFCreateMemoryBuffer) createMemoryBuffer = nullptr;
    decltype(&MFCreateSample) createSample = nullptr;
    decltype(&MFCreateMediaType) createMediaType = nullptr;
    decltype(&MFCreateStreamDescriptor) createStreamDescriptor = nullptr;
    decltype(&MFCreatePresentationDescriptor) createPresentationDescriptor = nullptr;
};

Functions Bind() {
    Functions f;
    const HMODULE module = platform::LoadSystemLibrary(L"mfplat.dll");
    if (module == nullptr)
        return f;
    using platform::BindExport;
    f.bound = BindExport(module, "MFCreateEventQueue", &f.createEventQueue) &&
              BindExport(module, "MFCreateAsyncResult", &f.createAsyncResult) &&
              BindExport(module, "MFInvokeCallback", &f.invokeCallback) &&
              BindExport(module, "MFPutWorkItem", &f.putWorkItem) &&
              BindExport(module, "MFAllocateWorkQueue", &f.allocateWorkQueue) &&
              BindExport(module, "MFUnlockWorkQueue", &f.unlockWorkQueue) &&
              BindExport(module, "MFCreateMemoryBuffer", &f.createMemoryBuffer) &&
              BindExport(module, "MFCreateSample", &f.createSample) &&
              BindExport(module, "MFCreateMediaType", &f.createMediaType) &&
              BindExport(module, "MFCreateStreamDescriptor", &f.createStreamDescriptor) &&
              BindExport(module, "MFCreatePresentationDescriptor", &f.createPresentationDescriptor);
    if (!f.bound) {
        FreeLibrary(module);
        f = Functions();
    }
    return f;
}

// Bound on the first call, by one thread (the language makes the others wait for it).
const Functions& Bound() {
    static const Functions functions = Bind();
    return functions;
}

}  // namespace

bool Available() {
    return Bound().bound;
}

HRESULT CreateEventQueue(IMFMediaEventQueue** queue) {
    return Available() ? Bound().createEventQueue(queue) : kMissing;
}

HRESULT CreateAsyncResult(IUnknown* object, IMFAsyncCallback* callback, IUnknown* state,
                          IMFAsyncResult** result) {
    return Available() ? Bound().createAsyncResult(object, callback, state, result) : kMissing;
}

HRESULT InvokeCallback(IMFAsyncResult* result) {
    return Available() ? Bound().invokeCallback(result) : kMissing;
}

HRESULT PutWorkItem(DWORD queue, IMFAsyncCallback* callback, IUnknown* state) {
    return Available() ? Bound().putWorkItem(queue, callback, state) : kMissing;
}

HRESULT UnlockWorkQueue(DWORD queue) {
    return Available() ? Bound().unlockWorkQueue(queue) : kMissing;
}

HRESULT AllocateWorkQueue(DWORD* queue) {
    return Available() ? Bound().allocateWorkQueue(queue) : kMissing;
}

HRESULT CreateMemoryBuffer(DWORD maxLength, IMFMediaBuffer** buffer) {
    return Available() ? Bound().createMemoryBuffer(maxLength, buffer) : kMissing;
}

HRESULT CreateSample(IMFSample** sample) {
    return Available() ? Bound().createSample(sample) : kMissing;
}

HRESULT CreateMediaType(IMFMediaType** type) {
    return Available() ? Bound().createMediaType(type) : kMissing;
}

HRESULT CreateStreamDescriptor(DWORD identifier, DWORD typeCount, IMFMediaType** types,
                               IMFStreamDescriptor** descriptor) {
    return Available() ? Bound().createStreamDescriptor(identifier, typeCount, types, descriptor)
                       : kMissing;
}

HRESULT CreatePresentationDescriptor(DWORD streamCount, IMFStreamDescriptor** streams,
                                     IMFPresentationDescriptor** descriptor) {
    return Available() ? Bound().createPresentationDescriptor(streamCount, streams, descriptor)
                       : kMissing;
}

}  // namespace apemf::mf
