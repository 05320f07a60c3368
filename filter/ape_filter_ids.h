// The identifiers of the module's two filter classes (the source, which opens a file by name,
// and the parser, which reads the file behind a stream reader), the stream subtype that
// marks APE files, and the setup records that registration and IAMovieSetup read. The
// identifiers are fixed here; the setup records are defined in ape_filter_setup.cpp.
#pragma once

#include "platform/dshow/setup.h"

// {3C843705-74FB-4F2E-8A37-4D153D373CF1}
inline const CLSID CLSID_QuillfenApeSource = {
    0x3c843705, 0x74fb, 0x4f2e, {0x8a, 0x37, 0x4d, 0x15, 0x3d, 0x37, 0x3c, 0xf1}};

// {5947E5AE-DD14-4FB3-921D-AE1092EE0319}
inline const CLSID CLSID_QuillfenApeParser = {
    0x5947e5ae, 0xdd14, 0x4fb3, {0x92, 0x1d, 0xae, 0x10, 0x92, 0xee, 0x03, 0x19}};

// The subtype of MEDIATYPE_Stream that a stream reader gives a file starting with the APE
// signature, by the check bytes that registration writes.
// {8C51F056-FB9B-414E-8701-FFD274132333}
inline const GUID MEDIASUBTYPE_QuillfenApe = {
    0x8c51f056, 0xfb9b, 0x414e, {0x87, 0x01, 0xff, 0xd2, 0x74, 0x13, 0x23, 0x33}};

extern const AMOVIESETUP_FILTER g_ApeFilterSetup;
extern const AMOVIESETUP_FILTER g_ApeParserSetup;
