// OwnedAsyncCallback: a one-time callback of the platform's work queues that counts its own
// references, starting with the creator's one, and deletes itself with the last: the IUnknown
// and the GetParameters (the queue's defaults) that every such callback of the source answers
// alike. What Invoke does is the derived class's.
#pragma once

#include "mediafoundation/mf_declarations.h"
#include "platform/com/com_common.h"

namespace apemf {

class OwnedAsyncCallback : public IMFAsyncCallback {
public:
    OwnedAsyncCallback(const OwnedAsyncCallback&) = delete;
    OwnedAsyncCallback& operator=(const OwnedAsyncCallback&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        CheckPointer(ppv, E_POINTER);
        if (riid == __uuidof(IMFAsyncCallback) || riid == IID_IUnknown) {
            *ppv = static_cast<IMFAsyncCallback*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refCount); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG count = InterlockedDecrement(&refCount);
        if (count == 0)
            delete this;
        return static_cast<ULONG>(count);
    }
    STDMETHODIMP GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }

protected:
    OwnedAsyncCallback() = default;
    virtual ~OwnedAsyncCallback() = default;

private:
    volatile LONG refCount = 1;
};

}  // namespace apemf
