// The module's declarations and exports: the factory templates of the filters, the Media
// Foundation byte stream handler and the shell handlers, DllMain, DllGetClassObject,
// DllCanUnloadNow and the exported wave-format helpers. Registration (DllRegisterServer,
// DllUnregisterServer) is in module_registration.cpp.
#include <cstdint>

#include "filter/ape_filter_ids.h"
#include "filter/ape_parser_filter.h"
#include "filter/ape_source_filter.h"
#include "mediafoundation/ape_byte_stream_handler.h"
#include "mediafoundation/ape_mf_ids.h"
#include "platform/com/class_factory.h"
#include "platform/com/module_state.h"
#include "quillfen/ape.h"
#include "shell/ape_property_handler.h"
#include "shell/ape_thumbnail_handler.h"
#include "shell/shell_ids.h"

CFactoryTemplate g_Templates[] = {
    {
        L"Quillfen APE DirectShow Filter",
        &CLSID_QuillfenApeSource,
        apefilter::ApeSourceFilter::CreateInstance,
        &g_ApeFilterSetup,
    },
    {
        L"Quillfen APE Parser",
        &CLSID_QuillfenApeParser,
        apefilter::ApeParserFilter::CreateInstance,
        &g_ApeParserSetup,
    },
    // Not a filter: a class key only, no filter-mapper entry.
    {
        apemf::kApeByteStreamHandlerName,
        &apemf::CLSID_QuillfenApeByteStreamHandler,
        apemf::ApeByteStreamHandler::CreateInstance,
        nullptr,
    },
    // The shell handlers: COM classes only, no filters.
    {
        L"Quillfen APE Property Handler",
        &CLSID_QuillfenApePropertyHandler,
        apeshell::ApePropertyHandler::CreateInstance,
        nullptr,
    },
    {
        L"Quillfen APE Thumbnail Handler",
        &CLSID_QuillfenApeThumbnailHandler,
        apeshell::ApeThumbnailHandler::CreateInstance,
        nullptr,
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
extern "C" std::int32_t WINAPI FillWaveFormatEx(WAVEFORMATEX* format, std::int32_t sampleRate,
                                                std::int32_t bitsPerSample, std::int32_t channels) {
    static_assert(sizeof(WAVEFORMATEX) == 18, "the record the library fills");
    return qape_fill_wave_format(format, sampleRate, bitsPerSample, channels);
}

extern "C" std::int32_t WINAPI FillWaveHeader(unsigned char* header, std::int32_t dataBytes,
                                              const WAVEFORMATEX* format,
                                              std::int32_t trailingBytes) {
    return qape_fill_wave_header(header, dataBytes, format, trailingBytes);
}
