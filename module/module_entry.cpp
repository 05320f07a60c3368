// The module's declarations and exports: the two filters' setup records, the factory
// templates of the filters, the Media Foundation byte stream handler and the shell handlers,
// DllMain, DllGetClassObject, DllCanUnloadNow and the exported wave-format helpers.
// Registration (DllRegisterServer, DllUnregisterServer) is in ape_registration.cpp.
#include "platform/dshow/module_entry.h"

#include "codec/container/wave_format.h"
#include "filter/ape_filter_ids.h"
#include "filter/ape_parser_filter.h"
#include "filter/ape_source_filter.h"
#include "mediafoundation/ape_byte_stream_handler.h"
#include "mediafoundation/ape_mf_ids.h"
#include "platform/dshow/factory.h"
#include "shell/ape_property_handler.h"
#include "shell/ape_thumbnail_handler.h"
#include "shell/shell_ids.h"

namespace {

const AMOVIESETUP_MEDIATYPE kPcmTypes[] = {
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM},
};

const AMOVIESETUP_MEDIATYPE kStreamTypes[] = {
    {&MEDIATYPE_Stream, &MEDIASUBTYPE_QuillfenApe},
};

// The output pin of both filters.
const AMOVIESETUP_PIN kOutputPin = {
    const_cast<LPWSTR>(L"PCM Out"),  // name
    FALSE,                           // rendered
    TRUE,                            // output
    FALSE,                           // zero instances allowed
    FALSE,                           // many instances allowed
    &CLSID_NULL,                     // connects to filter
    nullptr,                         // connects to pin
    1,                               // media type count
    kPcmTypes,
};

// The parser's input: a byte stream whose check bytes showed the signature.
const AMOVIESETUP_PIN kInputPin = {
    const_cast<LPWSTR>(L"Input"),  // name
    FALSE,                         // rendered
    FALSE,                         // output
    FALSE,                         // zero instances allowed
    FALSE,                         // many instances allowed
    &CLSID_NULL,                   // connects to filter
    nullptr,                       // connects to pin
    1,                             // media type count
    kStreamTypes,
};

const AMOVIESETUP_PIN kSourcePins[] = {kOutputPin};
const AMOVIESETUP_PIN kParserPins[] = {kInputPin, kOutputPin};

// The parser is registered for our stream subtype alone. Its merit ranks it among the filters
// that take that subtype, the generic parsers and splitters registered for any stream, which
// claim the preferred merit or a few steps above it: ours stands above them. A stream whose
// subtype a reader leaves unknown matches every stream parser; ours is tried first then, and
// refuses at once a stream without the signature near its start.
constexpr DWORD kParserMerit = MERIT_PREFERRED + 0x100;

}  // namespace

const AMOVIESETUP_FILTER g_ApeFilterSetup = {
    &CLSID_QuillfenApeSource, L"Quillfen APE DirectShow Filter", MERIT_NORMAL, 1, kSourcePins,
};

const AMOVIESETUP_FILTER g_ApeParserSetup = {
    &CLSID_QuillfenApeParser, L"Quillfen APE Parser", kParserMerit, 2, kParserPins,
};

CFactoryTemplate g_Templates[] = {
    {
        L"Quillfen APE DirectShow Filter",
        &CLSID_QuillfenApeSource,
        ApeSourceFilter::CreateInstance,
        nullptr,
        &g_ApeFilterSetup,
    },
    {
        L"Quillfen APE Parser",
        &CLSID_QuillfenApeParser,
        ApeParserFilter::CreateInstance,
        nullptr,
        &g_ApeParserSetup,
    },
    // Not a filter: a class key only, no filter-mapper entry.
    {
        kApeByteStreamHandlerName,
        &CLSID_QuillfenApeByteStreamHandler,
        ApeByteStreamHandler::CreateInstance,
        nullptr,
        nullptr,
    },
    // The shell handlers: COM classes only, no filters.
    {
        L"Quillfen APE Property Handler",
        &CLSID_QuillfenApePropertyHandler,
        CApePropertyHandler::CreateInstance,
        nullptr,
        nullptr,
    },
    {
        L"Quillfen APE Thumbnail Handler",
        &CLSID_QuillfenApeThumbnailHandler,
        CApeThumbnailHandler::CreateInstance,
        nullptr,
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
extern "C" std::int32_t WINAPI FillWaveFormatEx(ape::WaveFormatEx* format, std::int32_t sampleRate,
                                                std::int32_t bitsPerSample, std::int32_t channels) {
    return ape::FillWaveFormatEx(format, sampleRate, bitsPerSample, channels);
}

extern "C" std::int32_t WINAPI FillWaveHeader(unsigned char* header, std::int32_t dataBytes,
                                              const ape::WaveFormatEx* format,
                                              std::int32_t trailingBytes) {
    return ape::FillWaveHeader(header, dataBytes, format, trailingBytes);
}
