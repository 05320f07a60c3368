// The class identifier of the module's Media Foundation byte stream handler, through which
// the source resolver creates the APE media source, and the names it is registered under.
#pragma once

#include <guiddef.h>

namespace apemf {

// {3B99283D-5D0A-4C78-B564-2966B6FF2B38}
inline const CLSID CLSID_QuillfenApeByteStreamHandler = {
    0x3b99283d, 0x5d0a, 0x4c78, {0xb5, 0x64, 0x29, 0x66, 0xb6, 0xff, 0x2b, 0x38}};

// The handler's name: its class key's and its ByteStreamHandlers values' description.
inline constexpr wchar_t kApeByteStreamHandlerName[] = L"Quillfen APE Media Source";
// The MIME type the source gives its presentations.
inline constexpr wchar_t kApeMimeType[] = L"audio/x-ape";

}  // namespace apemf
