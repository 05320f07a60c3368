// ApeStreamHandler: what the shell's handlers for .ape and .mac files share: the object's
// lock and IInitializeWithStream, which opens the file from the stream once, lets the handler
// take what it keeps from it and lets the file go. What is kept, and what the handler answers
// from it, is the handler's.
#pragma once

#include "platform/com/critical_section.h"
#include "platform/com/unknown.h"
#include "quillfen/ape.h"
#include "shell/shell_sdk.h"

namespace apeshell {

class ApeStreamHandler : public CUnknown, public IInitializeWithStream {
public:
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IInitializeWithStream: once per object, for reading only (STG_E_ACCESSDENIED for a mode
    // with STGM_WRITE or STGM_READWRITE); a stream that is no APE file, or one the handler
    // cannot take what it keeps from, fails and leaves the handler as it was.
    STDMETHODIMP Initialize(IStream* pStream, DWORD grfMode) override;

protected:
    ApeStreamHandler(const TCHAR* pName, LPUNKNOWN pUnk) : CUnknown(pName, pUnk) {}
    ~ApeStreamHandler() override = default;

    // Takes what the handler keeps from the open file; called with stateLock held.
    virtual HRESULT TakeFrom(qape_decoder* decoder) = 0;

    CCritSec stateLock;
    bool initialized = false;  // guarded by stateLock
};

}  // namespace apeshell
