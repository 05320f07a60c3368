// The binding of MFPlat.DLL (start, shutdown, the source resolver) and MF.dll (the media
// session, topologies, the audio renderer, services): both loaded from the system folder the
// first time any of their functions is asked for, kept for the process's life.
#include "mf_library.h"

#include "platform/com/system_library.h"

namespace player::mf {

namespace {

struct Functions {
    bool bound = false;
    decltype(&MFStartup) startup = nullptr;
    decltype(&MFShutdown) shutdown = nullptr;
    decltype(&MFCreateSourceResolver) createSourceResolver = nullptr;
    decltype(&MFCreateMediaSession) createMediaSession = nullptr;
    decltype(&MFCreateTopology) createTopology = nullptr;
    decltype(&MFCreateTopologyNode) createTopologyNode = nullptr;
    decltype(&MFCreateAudioRendererActivate) createAudioRendererActivate = nullptr;
    decltype(&MFGetService) getService = nullptr;
};

Functions Bind() {
    using platform::BindExport;
    Functions f;
    const HMODULE platformDll = platform::LoadSystemLibrary(L"mfplat.dll");
    const HMODULE sessionDll = platform::LoadSystemLibrary(L"mf.dll");
    f.bound =
        platformDll != nullptr && sessionDll != nullptr &&
        BindExport(platformDll, "MFStartup", &f.startup) &&
        BindExport(platformDll, "MFShutdown", &f.shutdown) &&
        BindExport(platformDll, "MFCreateSourceResolver", &f.createSourceResolver) &&
        BindExport(sessionDll, "MFCreateMediaSession", &f.createMediaSession) &&
        BindExport(sessionDll, "MFCreateTopology", &f.createTopology) &&
        BindExport(sessionDll, "MFCreateTopologyNode", &f.createTopologyNode) &&
        BindExport(sessionDll, "MFCreateAudioRendererActivate", &f.createAudioRendererActivate) &&
        BindExport(sessionDll, "MFGetService", &f.getService);
    if (!f.bound) {
        if (sessionDll != nullptr)
            FreeLibrary(sessionDll);
        if (platformDll != nullptr)
            FreeLibrary(platformDll);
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

HRESULT Startup() {
    return Available() ? Bound().startup(MF_VERSION, MFSTARTUP_FULL) : kMissing;
}

HRESULT Shutdown() {
    return Available() ? Bound().shutdown() : kMissing;
}

HRESULT CreateSourceResolver(IMFSourceResolver** resolver) {
    return Available() ? Bound().createSourceResolver(resolver) : kMissing;
}

HRESULT CreateMediaSession(IMFAttributes* configuration, IMFMediaSession** session) {
    return Available() ? Bound().createMediaSession(configuration, session) : kMissing;
}

HRESULT CreateTopology(IMFTopology** topology) {
    return Available() ? Bound().createTopology(topology) : kMissing;
}

HRESULT CreateTopologyNode(MF_TOPOLOGY_TYPE type, IMFTopologyNode** node) {
    return Available() ? Bound().createTopologyNode(type, node) : kMissing;
}

HRESULT CreateAudioRendererActivate(IMFActivate** activate) {
    return Available() ? Bound().createAudioRendererActivate(activate) : kMissing;
}

HRESULT GetService(IUnknown* object, REFGUID service, REFIID riid, void** ppv) {
    return Available() ? Bound().getService(object, service, riid, ppv) : kMissing;
}

}  // namespace player::mf
