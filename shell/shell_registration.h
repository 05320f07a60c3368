// What Explorer needs in the registry to use the module's shell handlers for .ape and .mac
// files: the property handler and the thumbnail handler for each extension and their
// approval, the content type, the kind that searches use, and the property lists of the
// details, preview and tips; all under HKEY_LOCAL_MACHINE by name. The handlers' class keys
// are the module's base registration's, the file type the module's registration's.
#pragma once

#include "shell/shell_sdk.h"

namespace apeshell {

// Writes (TRUE) or removes (FALSE) the keys, in the registry view of the calling module.
// Registering names our handlers, replacing others'; it adds a content type, a kind or a
// property list only where there is none. Unregistering
// removes a handler key only while it names our class, a value only while it is ours, and a key
// only once it is empty: what other programs registered stays.
HRESULT RegisterShellHandlers(BOOL bRegister);

}  // namespace apeshell
