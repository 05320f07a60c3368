// The source's one audio stream: its descriptor, its own event queue and the requests for
// samples, which it hands to its source; what is delivered, and when, is the source's.
#pragma once

#include "mediafoundation/mf_declarations.h"
#include "mediafoundation/mf_event_generator.h"
#include "platform/com/unknown.h"

namespace apemf {

class ApeMediaSource;

class ApeMediaStream final : public CUnknown,
                             public MfEventGenerator<ApeMediaStream, IMFMediaStream> {
public:
    // A stream of `source` (referenced for the stream's life: the source lets go of its stream
    // at shutdown, so that neither outlives the other's use), described by `descriptor`.
    static HRESULT Create(ApeMediaSource* source, IMFStreamDescriptor* descriptor,
                          ApeMediaStream** ppStream);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMFMediaStream
    STDMETHODIMP GetMediaSource(IMFMediaSource** ppMediaSource) override;
    STDMETHODIMP GetStreamDescriptor(IMFStreamDescriptor** ppStreamDescriptor) override;
    STDMETHODIMP RequestSample(IUnknown* pToken) override;

    // The source's events of the stream (started, a sample, the end...).
    HRESULT Send(MediaEventType met, HRESULT hrStatus, const PROPVARIANT* pvValue);
    HRESULT SendUnknown(MediaEventType met, IUnknown* value);
    // Ends the stream's event queue (the source's shutdown).
    void Shutdown();

private:
    friend class MfEventGenerator<ApeMediaStream, IMFMediaStream>;
    // The stream's events need no check of its own: its queue answers MF_E_SHUTDOWN once the
    // source's shutdown has shut it down.
    HRESULT CheckLive() const { return S_OK; }
    IMFMediaEventQueue* EventQueue() const { return eventQueue; }

    ApeMediaStream(ApeMediaSource* source, IMFStreamDescriptor* descriptor,
                   IMFMediaEventQueue* queue);
    ~ApeMediaStream() override;

    ApeMediaSource* const mediaSource;            // one reference
    IMFStreamDescriptor* const streamDescriptor;  // one reference
    IMFMediaEventQueue* const eventQueue;         // one reference
};

}  // namespace apemf
