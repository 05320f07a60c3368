// The Media Foundation functions of the --mf way of playing, bound from MFPlat.DLL and MF.dll
// in the system folder when first needed rather than imported, so that the player starts
// where Media Foundation is missing (N editions of Windows without the Media Feature Pack)
// and plays through DirectShow there.
#pragma once

#include <mfapi.h>
#include <mfidl.h>

#include "platform/com/system_library.h"

namespace player::mf {

// The failure every function below answers when the system has no Media Foundation.
constexpr HRESULT kMissing = platform::kMissingLibrary;

// True when both DLLs are in the system folder with every function below (bound once, on the
// first call of any of them).
bool Available();

// The functions of the same names with "MF" before them.
HRESULT Startup();  // the full start, of the headers' version
HRESULT Shutdown();
HRESULT CreateSourceResolver(IMFSourceResolver** resolver);
HRESULT CreateMediaSession(IMFAttributes* configuration, IMFMediaSession** session);
HRESULT CreateTopology(IMFTopology** topology);
HRESULT CreateTopologyNode(MF_TOPOLOGY_TYPE type, IMFTopologyNode** node);
HRESULT CreateAudioRendererActivate(IMFActivate** activate);
HRESULT GetService(IUnknown* object, REFGUID service, REFIID riid, void** ppv);

}  // namespace player::mf
