// What Explorer needs in the registry for APE files: the property handler and the thumbnail
// handler for .ape and .mac files and their approval, the file type "APE audio file" with the
// module's icon for .ape, .mac and .apl (OpenWithProgids), Windows Media Player under "Open
// with", the perceived type, content type and kind, and the property lists of the details,
// preview and tips. All under HKEY_LOCAL_MACHINE by name; the handlers' class keys are the
// module's base registration's.
#pragma once

#include "shell/shell_sdk.h"

namespace apeshell {

// Writes (TRUE) or removes (FALSE) the keys, in the registry view of the calling module.
// Registering names our handlers, replacing others'; it adds an extension's file type, a
// perceived type, a content type, a kind or a property list only where there is none. Unregistering
// removes a handler key only while it names our class, a value only while it is ours, and a key
// only once it is empty: what other programs registered stays.
HRESULT RegisterShellHandlers(BOOL bRegister);

}  // namespace apeshell
