/*
 * Turns a qape_error into an HRESULT by a linear search of one table, whose rows pair the general
 * COM answer with the Media Foundation one. Both public functions search through RowOf and differ
 * only in the column they read. An error without a row gets E_FAIL from one and
 * MF_E_INVALID_FILE_FORMAT from the other.
 */
#include "platform/com/ape_result.h"

#include <mferror.h>

namespace {

struct ErrorResult {
    qape_error error;
    HRESULT com;
    HRESULT mediaSource;
};

constexpr HRESULT kBadFormat = HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);

const ErrorResult kResults[] = {
    {QAPE_OK, S_OK, S_OK},
    {QAPE_ERROR_SIGNATURE, kBadFormat, MF_E_UNSUPPORTED_BYTESTREAM_TYPE},
    {QAPE_ERROR_NAME, kBadFormat, MF_E_UNSUPPORTED_BYTESTREAM_TYPE},
    {QAPE_ERROR_HEADER, kBadFormat, MF_E_INVALID_FILE_FORMAT},
    {QAPE_ERROR_LINK, kBadFormat, MF_E_INVALID_FILE_FORMAT},
    {QAPE_ERROR_UNSUPPORTED, HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), MF_E_UNSUPPORTED_FORMAT},
    {QAPE_ERROR_MEMORY, E_OUTOFMEMORY, E_OUTOFMEMORY},
    {QAPE_ERROR_OPEN, STG_E_READFAULT, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
    {QAPE_ERROR_READ, STG_E_READFAULT, MF_E_INVALID_FILE_FORMAT},
};

// Any other reason (an argument, a frame, a failure of no named kind).
constexpr ErrorResult kOtherwise = {QAPE_ERROR_FAILED, E_FAIL, MF_E_INVALID_FILE_FORMAT};

// The reference stays valid after the call, since the rows and the fallback have static storage.
const ErrorResult& RowOf(qape_error error) {
    for (const ErrorResult& row : kResults) {
        if (row.error == error)
            return row;
    }
    return kOtherwise;
}

}  // namespace

HRESULT ComResultOf(qape_error error) {
    return RowOf(error).com;
}

HRESULT MediaSourceResultOf(qape_error error) {
    return RowOf(error).mediaSource;
}
