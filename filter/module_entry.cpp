// The module's declarations and exports: the filter's setup records, the factory template,
// DllMain, DllGetClassObject, DllCanUnloadNow and the exported wave-format helpers.
// Registration (DllRegisterServer, DllUnregisterServer) is in ape_registration.cpp.
#include "platform/dshow/module_entry.h"

#include "codec/container/wave_format.h"
#include "filter/ape_filter_ids.h"
#include "filter/ape_source_filter.h"
#include "platform/dshow/factory.h"

namespace {

const AMOVIESETUP_MEDIATYPE kPinTypes[] = {
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM},
};

const AMOVIESETUP_PIN kPins[] = {
    {
        const_cast<LPWSTR>(L"PCM Out"),  // name
        FALSE,                           // rendered
        TRUE,                            // output
        FALSE,                           // zero instances allowed
        FALSE,                           // many instances allowed
        &CLSID_NULL,                     // connects to filter
        nullptr,                         // connects to pin
        1,                               // media type count
        kPinTypes,
    },
};

}  // namespace

const AMOVIESETUP_FILTER g_ApeFilterSetup = {
    &CLSID_QuillfenApeSource, L"Quillfen APE DirectShow Filter", MERIT_NORMAL, 1, kPins,
};

CFactoryTemplate g_Templates[] = {
    {
        L"Quillfen APE DirectShow Filter",
        &CLSID_QuillfenApeSource,
        ApeSourceFilter::CreateInstance,
        nullptr,
        &g_ApeFilterSetup,
    },
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pReserved) {
    return DllEntryPoint(hInstance, dwReason, pReserved);
}

STDAPI DllGetClassObject(REFCLSID rClsID, REFIID riid, void** pv) {
    return AMovieDllGetClassObject(rClsID, riid, pv);
}

STDAPI DllCanUnloadNow() {
    return AMovieDllCanUnloadNow();
}

// Exported as "_FillWaveFormatEx@16" and "_FillWaveHeader@16" by the 32-bit module, and
// undecorated by the 64-bit one, which has a single calling convention (see the .def files).
extern "C" std::int32_t WINAPI FillWaveFormatEx(ape::WaveFormatEx* format, std::int32_t sampleRate,
                                                std::int32_t bitsPerSample, std::int32_t channels) {
    return ape::FillWaveFormatEx(format, sampleRate, bitsPerSample, channels);
}

extern "C" std::int32_t WINAPI FillWaveHeader(unsigned char* header, std::int32_t dataBytes,
                                              const ape::WaveFormatEx* format,
                                              std::int32_t trailingBytes) {
    return ape::FillWaveHeader(header, dataBytes, format, trailingBytes);
}
