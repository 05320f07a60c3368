// MfEventGenerator: the event generator methods of a source or a stream, over the event queue
// its owner keeps and refused with the owner's CheckLive() code once the owner is shut down.
// What goes into the queue, and when, is the owner's.
#pragma once

#include "mediafoundation/mf_declarations.h"
#include "platform/com/com_common.h"

namespace apemf {

// `Owner` derives from this and has `HRESULT CheckLive()` and `IMFMediaEventQueue*
// EventQueue()`; `Interface` is IMFMediaSource or IMFMediaStream.
template <class Owner, class Interface>
class MfEventGenerator : public Interface {
public:
    STDMETHODIMP GetEvent(DWORD dwFlags, IMFMediaEvent** ppEvent) override {
        CheckPointer(ppEvent, E_POINTER);
        const HRESULT hr = Self().CheckLive();
        // A blocking wait outside any lock: the queue itself wakes it at shutdown.
        return SUCCEEDED(hr) ? Self().EventQueue()->GetEvent(dwFlags, ppEvent) : hr;
    }
    STDMETHODIMP BeginGetEvent(IMFAsyncCallback* pCallback, IUnknown* punkState) override {
        CheckPointer(pCallback, E_POINTER);
        const HRESULT hr = Self().CheckLive();
        return SUCCEEDED(hr) ? Self().EventQueue()->BeginGetEvent(pCallback, punkState) : hr;
    }
    STDMETHODIMP EndGetEvent(IMFAsyncResult* pResult, IMFMediaEvent** ppEvent) override {
        CheckPointer(pResult, E_POINTER);
        CheckPointer(ppEvent, E_POINTER);
        const HRESULT hr = Self().CheckLive();
        return SUCCEEDED(hr) ? Self().EventQueue()->EndGetEvent(pResult, ppEvent) : hr;
    }
    STDMETHODIMP QueueEvent(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                            const PROPVARIANT* pvValue) override {
        const HRESULT hr = Self().CheckLive();
        return SUCCEEDED(hr) ? Self().EventQueue()->QueueEventParamVar(met, guidExtendedType,
                                                                       hrStatus, pvValue)
                             : hr;
    }

protected:
    ~MfEventGenerator() = default;

private:
    Owner& Self() { return static_cast<Owner&>(*this); }
};

}  // namespace apemf
