// The setup records of the two filters, which registration writes into the filter mapper and
// IAMovieSetup hands out: their names, merits, pins and media types.
#include "filter/ape_filter_ids.h"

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
