// ApeMediaStream: the descriptor, and requests forwarded to the source, which checks its state
// and answers them in order. Its events are MfEventGenerator's, over its own queue.
#include "mediafoundation/ape_media_stream.h"

#include <new>

#include "mediafoundation/ape_media_source.h"
#include "mediafoundation/mf_runtime.h"

namespace apemf {

// Builds a stream around its descriptor and a fresh event queue, and links the client with the
// source. Events travel outwards: the source calls Send or SendUnknown, which put them on the
// queue. Sample requests travel the other way, straight to the source. The stream holds a counted
// reference on its source, so the source has to let go of the stream before both can be freed.
HRESULT ApeMediaStream::Create(ApeMediaSource* source, IMFStreamDescriptor* descriptor,
                               ApeMediaStream** ppStream) {
    CheckPointer(ppStream, E_POINTER);
    *ppStream = nullptr;
    IMFMediaEventQueue* queue = nullptr;
    HRESULT hr = mf::CreateEventQueue(&queue);
    if (FAILED(hr))
        return hr;
    auto* stream = new (std::nothrow) ApeMediaStream(source, descriptor, queue);
    // The constructor took its own reference, so the creating one goes here. When the allocation
    // failed, this is the last one and frees the queue.
    queue->Release();
    if (stream == nullptr)
        return E_OUTOFMEMORY;
    stream->NonDelegatingAddRef();
    *ppStream = stream;
    return S_OK;
}

ApeMediaStream::ApeMediaStream(ApeMediaSource* source, IMFStreamDescriptor* descriptor,
                               IMFMediaEventQueue* queue)
    : CUnknown(TEXT("APE media stream"), nullptr),
      mediaSource(source),
      streamDescriptor(descriptor),
      eventQueue(queue) {
    mediaSource->AddRef();
    streamDescriptor->AddRef();
    eventQueue->AddRef();
}

ApeMediaStream::~ApeMediaStream() {
    // Someone else may still hold the queue, so it is shut down and not merely released; later
    // calls on it then fail.
    eventQueue->Shutdown();
    eventQueue->Release();
    streamDescriptor->Release();
    mediaSource->Release();
}

STDMETHODIMP ApeMediaStream::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    // IMFMediaStream derives from IMFMediaEventGenerator, so one pointer answers for both.
    if (riid == __uuidof(IMFMediaStream) || riid == __uuidof(IMFMediaEventGenerator))
        return GetInterface(static_cast<IMFMediaStream*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// --- IMFMediaStream ---

STDMETHODIMP ApeMediaStream::GetMediaSource(IMFMediaSource** ppMediaSource) {
    CheckPointer(ppMediaSource, E_POINTER);
    *ppMediaSource = nullptr;
    // The result is already null here, so a failed check leaves the caller no reference to
    // release.
    HRESULT hr = mediaSource->CheckLive();
    if (FAILED(hr))
        return hr;
    *ppMediaSource = mediaSource;
    mediaSource->AddRef();
    return S_OK;
}

STDMETHODIMP ApeMediaStream::GetStreamDescriptor(IMFStreamDescriptor** ppStreamDescriptor) {
    CheckPointer(ppStreamDescriptor, E_POINTER);
    *ppStreamDescriptor = nullptr;
    HRESULT hr = mediaSource->CheckLive();
    if (FAILED(hr))
        return hr;
    *ppStreamDescriptor = streamDescriptor;
    streamDescriptor->AddRef();
    return S_OK;
}

STDMETHODIMP ApeMediaStream::RequestSample(IUnknown* pToken) {
    return mediaSource->RequestSample(pToken);
}

// --- The source's side ---

HRESULT ApeMediaStream::Send(MediaEventType met, HRESULT hrStatus, const PROPVARIANT* pvValue) {
    return eventQueue->QueueEventParamVar(met, GUID_NULL, hrStatus, pvValue);
}

// The status is fixed at S_OK; an event that reports a failure has to go through Send.
HRESULT ApeMediaStream::SendUnknown(MediaEventType met, IUnknown* value) {
    return eventQueue->QueueEventParamUnk(met, GUID_NULL, S_OK, value);
}

// Only the queue ends here. The references stay until the destructor, which shuts the queue down
// again and ignores the result.
void ApeMediaStream::Shutdown() {
    eventQueue->Shutdown();
}

}  // namespace apemf
