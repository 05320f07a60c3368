// What the library's reasons for a refusal or a failure mean to a COM caller: one table, a
// row for each qape_error, with the answer that Explorer's handlers give and the answer that
// Media Foundation's source resolver knows.
#pragma once

#include "platform/com/com_common.h"
#include "quillfen/ape.h"

// For COM callers in general: a file that is not one we read is ERROR_BAD_FORMAT, a version
// we do not decode ERROR_NOT_SUPPORTED, a file that cannot be read STG_E_READFAULT.
HRESULT ComResultOf(qape_error error);

// For the source resolver: bytes that are not an APE file are a byte stream type it must
// give to another handler (MF_E_UNSUPPORTED_BYTESTREAM_TYPE); an APE file we do not decode is
// MF_E_UNSUPPORTED_FORMAT; one that is broken MF_E_INVALID_FILE_FORMAT; a link file's image
// that is not there ERROR_FILE_NOT_FOUND.
HRESULT MediaSourceResultOf(qape_error error);
