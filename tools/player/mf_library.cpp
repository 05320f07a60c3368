// The binding of MFPlat.DLL (start, shutdown, the source resolver) and MF.dll (the media
// session, topologies, the audio renderer, services): one table bound on the first call of any
// of their functions (see platform::BoundTable). Each call forwards, or answers kMissing.
#include "mf_library.h"

namespace player::mf {

namespace {

// Lets the player use Media Foundation without linking to its import libraries: the functions are
// looked up by name at run time and kept as pointers in one table. BoundTable supplies that table,
// filled by Bind from the libraries named in it. Each wrapper below passes CallBound the member
// that holds its function, followed by the arguments unchanged, so a new function needs a pointer,
// a line in Bind and a wrapper.
struct Functions {
    // The order matters: Bind takes index 0 as mfplat.dll and index 1 as mf.dll.
    static constexpr const wchar_t* kLibraries[] = {L"mfplat.dll", L"mf.dll"};

    // decltype only reads the type from the SDK's declaration and does not use the function, so
    // these members create no link-time import.
    decltype(&MFStartup) startup = nullptr;
    decltype(&MFShutdown) shutdown = nullptr;
    decltype(&MFCreateSourceResolver) createSourceResolver = nullptr;
    decltype(&MFCreateMediaSession) createMediaSession = nullptr;
    decltype(&MFCreateTopology) createTopology = nullptr;
    decltype(&MFCreateTopologyNode) createTopologyNode = nullptr;
    decltype(&MFCreateAudioRendererActivate) createAudioRendererActivate = nullptr;
    decltype(&MFGetService) getService = nullptr;

    // All or nothing: the first export that is not found ends the && chain and gives false, though
    // pointers set before it keep their values.
    bool Bind(const HMODULE* libraries) {
        using platform::BindExport;
        const HMODULE platformDll = libraries[0];
        const HMODULE sessionDll = libraries[1];
        return BindExport(platformDll, "MFStartup", &startup) &&
               BindExport(platformDll, "MFShutdown", &shutdown) &&
               BindExport(platformDll, "MFCreateSourceResolver", &createSourceResolver) &&
               BindExport(sessionDll, "MFCreateMediaSession", &createMediaSession) &&
               BindExport(sessionDll, "MFCreateTopology", &createTopology) &&
               BindExport(sessionDll, "MFCreateTopologyNode", &createTopologyNode) &&
               BindExport(sessionDll, "MFCreateAudioRendererActivate",
                          &createAudioRendererActivate) &&
               BindExport(sessionDll, "MFGetService", &getService);
    }
};

}  // namespace

// Asking this also triggers the binding if no other call has done so yet.
bool Available() {
    return platform::BoundTable<Functions>() != nullptr;
}

// Each successful start is to be balanced by one Shutdown, as Media Foundation counts them.
HRESULT Startup() {
    return platform::CallBound(&Functions::startup, MF_VERSION, MFSTARTUP_FULL);
}

HRESULT Shutdown() {
    return platform::CallBound(&Functions::shutdown);
}

HRESULT CreateSourceResolver(IMFSourceResolver** resolver) {
    return platform::CallBound(&Functions::createSourceResolver, resolver);
}

HRESULT CreateMediaSession(IMFAttributes* configuration, IMFMediaSession** session) {
    return platform::CallBound(&Functions::createMediaSession, configuration, session);
}

HRESULT CreateTopology(IMFTopology** topology) {
    return platform::CallBound(&Functions::createTopology, topology);
}

HRESULT CreateTopologyNode(MF_TOPOLOGY_TYPE type, IMFTopologyNode** node) {
    return platform::CallBound(&Functions::createTopologyNode, type, node);
}

HRESULT CreateAudioRendererActivate(IMFActivate** activate) {
    return platform::CallBound(&Functions::createAudioRendererActivate, activate);
}

// riid must name the interface type that ppv really points to, since void** hides a mismatch from
// the compiler.
HRESULT GetService(IUnknown* object, REFGUID service, REFIID riid, void** ppv) {
    return platform::CallBound(&Functions::getService, object, service, riid, ppv);
}

}  // namespace player::mf
