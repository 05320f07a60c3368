// The identifiers of the module's resources, shared by its resource script and by the
// registration that names them (a file type's icon is "module path,-identifier").
#pragma once

// The icon of APE audio files.
#define QAPE_MODULE_ICON 101
