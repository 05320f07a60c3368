// The binding of MFPlat.DLL, a table bound on the first call of any of its functions (see
// platform::BoundTable). Each call forwards, or answers kMissing.
#include "mediafoundation/mf_runtime.h"

namespace apemf::mf {

namespace {

// The table type that BoundTable and CallBound are given: the library to load, one typed pointer
// for each function, and Bind to fill the pointers. A further function needs a pointer here, a
// line in Bind and a wrapper below that names the pointer.
struct Functions {
    // Bind takes its module from index 0, so mfplat.dll must stay first if another library is
    // added.
    static constexpr const wchar_t* kLibraries[] = {L"mfplat.dll"};

    // decltype does not evaluate its operand, so naming the function yields its exact signature
    // and calling convention without making the module import it.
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

    // All or nothing: the chain stops at the first export that cannot be bound and returns false,
    // leaving the later pointers null. If MFCreateSample were absent, the seven before it would be
    // filled and the three after it never tried.
    bool Bind(const HMODULE* libraries) {
        using platform::BindExport;
        const HMODULE module = libraries[0];
        return BindExport(module, "MFCreateEventQueue", &createEventQueue) &&
               BindExport(module, "MFCreateAsyncResult", &createAsyncResult) &&
               BindExport(module, "MFInvokeCallback", &invokeCallback) &&
               BindExport(module, "MFPutWorkItem", &putWorkItem) &&
               BindExport(module, "MFAllocateWorkQueue", &allocateWorkQueue) &&
               BindExport(module, "MFUnlockWorkQueue", &unlockWorkQueue) &&
               BindExport(module, "MFCreateMemoryBuffer", &createMemoryBuffer) &&
               BindExport(module, "MFCreateSample", &createSample) &&
               BindExport(module, "MFCreateMediaType", &createMediaType) &&
               BindExport(module, "MFCreateStreamDescriptor", &createStreamDescriptor) &&
               BindExport(module, "MFCreatePresentationDescriptor", &createPresentationDescriptor);
    }
};

}  // namespace

// Asking is enough to cause the binding, though no Media Foundation function is called.
// DllRegisterServer chooses by the answer whether to register the byte stream handler or remove
// its class.
bool Available() {
    return platform::BoundTable<Functions>() != nullptr;
}

HRESULT CreateEventQueue(IMFMediaEventQueue** queue) {
    return platform::CallBound(&Functions::createEventQueue, queue);
}

HRESULT CreateAsyncResult(IUnknown* object, IMFAsyncCallback* callback, IUnknown* state,
                          IMFAsyncResult** result) {
    return platform::CallBound(&Functions::createAsyncResult, object, callback, state, result);
}

HRESULT InvokeCallback(IMFAsyncResult* result) {
    return platform::CallBound(&Functions::invokeCallback, result);
}

// MfWorkQueue::Release passes the multithreaded platform queue here, so that a private queue is
// unlocked away from its own threads.
HRESULT PutWorkItem(DWORD queue, IMFAsyncCallback* callback, IUnknown* state) {
    return platform::CallBound(&Functions::putWorkItem, queue, callback, state);
}

// Balances one successful AllocateWorkQueue; MfWorkQueue clears its held flag before it gets here,
// so that a second Release does not unlock again.
HRESULT UnlockWorkQueue(DWORD queue) {
    return platform::CallBound(&Functions::unlockWorkQueue, queue);
}

// MfWorkQueue stores the identifier only on success, so after a failure, kMissing included, there
// is nothing to unlock.
HRESULT AllocateWorkQueue(DWORD* queue) {
    return platform::CallBound(&Functions::allocateWorkQueue, queue);
}

HRESULT CreateMemoryBuffer(DWORD maxLength, IMFMediaBuffer** buffer) {
    return platform::CallBound(&Functions::createMemoryBuffer, maxLength, buffer);
}

HRESULT CreateSample(IMFSample** sample) {
    return platform::CallBound(&Functions::createSample, sample);
}

HRESULT CreateMediaType(IMFMediaType** type) {
    return platform::CallBound(&Functions::createMediaType, type);
}

HRESULT CreateStreamDescriptor(DWORD identifier, DWORD typeCount, IMFMediaType** types,
                               IMFStreamDescriptor** descriptor) {
    return platform::CallBound(&Functions::createStreamDescriptor, identifier, typeCount, types,
                               descriptor);
}

HRESULT CreatePresentationDescriptor(DWORD streamCount, IMFStreamDescriptor** streams,
                                     IMFPresentationDescriptor** descriptor) {
    return platform::CallBound(&Functions::createPresentationDescriptor, streamCount, streams,
                               descriptor);
}

}  // namespace apemf::mf
