// The class identifiers of the module's two shell handlers: the property handler that gives
// Explorer the tag and the header's facts, and the thumbnail handler that gives it the cover.
#pragma once

#include "shell/shell_sdk.h"

// {D140A963-496D-4632-9369-E0BDCAC4DBD1}
inline const CLSID CLSID_QuillfenApePropertyHandler = {
    0xd140a963, 0x496d, 0x4632, {0x93, 0x69, 0xe0, 0xbd, 0xca, 0xc4, 0xdb, 0xd1}};

// {DD63C8E9-B38C-4EEF-8BE9-612E25D7E681}
inline const CLSID CLSID_QuillfenApeThumbnailHandler = {
    0xdd63c8e9, 0xb38c, 0x4eef, {0x8b, 0xe9, 0x61, 0x2e, 0x25, 0xd7, 0xe6, 0x81}};
