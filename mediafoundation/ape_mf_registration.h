// Registration of the byte stream handler with Media Foundation's source resolver: values
// under ByteStreamHandlers for the extensions and MIME types of APE files, in the registry
// view of the module's own width. The handler's class key is the module's registration.
#pragma once

#include <windows.h>

namespace apemf {

// Writes (true) or removes (false) exactly our values; S_OK, or the first failure.
HRESULT RegisterApeByteStreamHandler(bool registering);

}  // namespace apemf
