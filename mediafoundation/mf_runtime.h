// The Media Foundation functions the module's source uses, bound from MFPlat.DLL in the system
// folder when one of them is first needed rather than imported: a module that imported them
// would not load at all where Media Foundation is missing (N editions of Windows without the
// Media Feature Pack), and the DirectShow filters and shell handlers would be lost with it.
#pragma once

#include "mediafoundation/mf_declarations.h"
#include "platform/com/system_library.h"

namespace apemf::mf {

// The failure every function below answers when the system has no Media Foundation.
constexpr HRESULT kMissing = platform::kMissingLibrary;

// True when MFPlat.DLL is in the system folder with every function below (bound once, on the
// first call of any of them).
bool Available();

// MFPlat.DLL's functions of the same names without "MF".
HRESULT CreateEventQueue(IMFMediaEventQueue** queue);
HRESULT CreateAsyncResult(IUnknown* object, IMFAsyncCallback* callback, IUnknown* state,
                          IMFAsyncResult** result);
HRESULT InvokeCallback(IMFAsyncResult* result);
HRESULT PutWorkItem(DWORD queue, IMFAsyncCallback* callback, IUnknown* state);
HRESULT UnlockWorkQueue(DWORD queue);
// A private work queue (MFAllocateWorkQueue), released with UnlockWorkQueue.
HRESULT AllocateWorkQueue(DWORD* queue);
HRESULT CreateMemoryBuffer(DWORD maxLength, IMFMediaBuffer** buffer);
HRESULT CreateSample(IMFSample** sample);
HRESULT CreateMediaType(IMFMediaType** type);
HRESULT CreateStreamDescriptor(DWORD identifier, DWORD typeCount, IMFMediaType** types,
                               IMFStreamDescriptor** descriptor);
HRESULT CreatePresentationDescriptor(DWORD streamCount, IMFStreamDescriptor** streams,
                                     IMFPresentationDescriptor** descriptor);

}  // namespace apemf::mf
