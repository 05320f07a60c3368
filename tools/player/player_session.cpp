// The player's media session: the resolver's source, a topology of a source node for its one
// stream and an output node activating the audio renderer (the session adds the resampler
// and converter the renderer needs), the stream's format and the metadata's texts.
#include "player_session.h"

#include "mf_library.h"

namespace player {

namespace {

// Opens a file as a media source, reads what it holds, joins it to the audio renderer and takes it
// all down again. OpenMfPlayback fills an MfPlayback in steps that run only while hr is a success;
// source and descriptor come first because ReadMetadata and BuildTopology take them from the
// struct. References that outlive the opening sit in the struct, the rest in locals. SafeRelease
// nulls what it releases, so cleanup can run over pointers that were never filled.
// NextSessionEvent serves both the playing loop and the wait for closing.
template <typename T>
void SafeRelease(T** p) {
    if (*p != nullptr)
        (*p)->Release();
    *p = nullptr;
}

// The format tag is set only once a media type is in hand, so it stays 0 otherwise. An attribute
// the type lacks leaves its field unchanged.
void ReadFormat(IMFStreamDescriptor* stream, WAVEFORMATEX* format) {
    IMFMediaTypeHandler* handler = nullptr;
    IMFMediaType* type = nullptr;
    if (SUCCEEDED(stream->GetMediaTypeHandler(&handler)) &&
        SUCCEEDED(handler->GetCurrentMediaType(&type))) {
        UINT32 value = 0;
        format->wFormatTag = WAVE_FORMAT_PCM;
        if (SUCCEEDED(type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &value)))
            format->nChannels = static_cast<WORD>(value);
        if (SUCCEEDED(type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &value)))
            format->nSamplesPerSec = value;
        if (SUCCEEDED(type->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &value)))
            format->wBitsPerSample = static_cast<WORD>(value);
        if (SUCCEEDED(type->GetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, &value)))
            format->nBlockAlign = static_cast<WORD>(value);
        // Derived rather than read: 44100 Hz with 4-byte blocks gives 176400 bytes per second.
        format->nAvgBytesPerSec = format->nSamplesPerSec * format->nBlockAlign;
    }
    SafeRelease(&type);
    SafeRelease(&handler);
}

// Gives an empty text when there is no metadata, no such property, or a value that is not a wide
// string.
std::wstring MetadataText(IMFMetadata* metadata, const wchar_t* name) {
    std::wstring text;
    PROPVARIANT value;
    PropVariantInit(&value);
    if (metadata != nullptr && SUCCEEDED(metadata->GetProperty(name, &value)) &&
        value.vt == VT_LPWSTR && value.pwszVal != nullptr)
        text = value.pwszVal;
    // This frees the string, which is why the text was copied out first.
    PropVariantClear(&value);
    return text;
}

// Failures are swallowed: a file without tags still plays, with title and artist left empty.
// Stream identifier 0 asks for the metadata of the whole presentation.
void ReadMetadata(MfPlayback* p) {
    IMFMetadataProvider* provider = nullptr;
    IMFMetadata* metadata = nullptr;
    if (SUCCEEDED(mf::GetService(p->source, MF_METADATA_PROVIDER_SERVICE, IID_IMFMetadataProvider,
                                 reinterpret_cast<void**>(&provider))) &&
        SUCCEEDED(provider->GetMFMetadata(p->descriptor, 0, 0, &metadata))) {
        p->title = MetadataText(metadata, L"Title");
        p->artist = MetadataText(metadata, L"Author");
    }
    SafeRelease(&metadata);
    SafeRelease(&provider);
}

// Source node → output node (the audio renderer) for the first selected stream.
HRESULT BuildTopology(MfPlayback* p, IMFTopology** topology) {
    IMFStreamDescriptor* stream = nullptr;
    IMFTopologyNode* sourceNode = nullptr;
    IMFTopologyNode* outputNode = nullptr;
    IMFActivate* renderer = nullptr;
    BOOL selected = FALSE;
    HRESULT hr = mf::CreateTopology(topology);
    if (SUCCEEDED(hr))
        hr = p->descriptor->GetStreamDescriptorByIndex(0, &selected, &stream);
    if (SUCCEEDED(hr)) {
        ReadFormat(stream, &p->format);
        hr = mf::CreateTopologyNode(MF_TOPOLOGY_SOURCESTREAM_NODE, &sourceNode);
    }
    // A source node needs three things before the session can use it: the source, the presentation
    // descriptor and the stream descriptor.
    if (SUCCEEDED(hr))
        hr = sourceNode->SetUnknown(MF_TOPONODE_SOURCE, p->source);
    if (SUCCEEDED(hr))
        hr = sourceNode->SetUnknown(MF_TOPONODE_PRESENTATION_DESCRIPTOR, p->descriptor);
    if (SUCCEEDED(hr))
        hr = sourceNode->SetUnknown(MF_TOPONODE_STREAM_DESCRIPTOR, stream);
    if (SUCCEEDED(hr))
        hr = mf::CreateAudioRendererActivate(&renderer);
    if (SUCCEEDED(hr))
        hr = mf::CreateTopologyNode(MF_TOPOLOGY_OUTPUT_NODE, &outputNode);
    // The node gets the activation object, not a renderer; the session creates the renderer from
    // it when it resolves the topology.
    if (SUCCEEDED(hr))
        hr = outputNode->SetObject(renderer);
    if (SUCCEEDED(hr))
        hr = (*topology)->AddNode(sourceNode);
    if (SUCCEEDED(hr))
        hr = (*topology)->AddNode(outputNode);
    if (SUCCEEDED(hr))
        hr = sourceNode->ConnectOutput(0, outputNode, 0);
    // The topology and its nodes hold references of their own, so the local ones go on success and
    // failure alike.
    SafeRelease(&renderer);
    SafeRelease(&outputNode);
    SafeRelease(&sourceNode);
    SafeRelease(&stream);
    if (FAILED(hr))
        SafeRelease(topology);
    return hr;
}

}  // namespace

// Expects a fresh MfPlayback: its pointers are overwritten without being released.
HRESULT OpenMfPlayback(const std::wstring& path, MfPlayback* p) {
    IMFSourceResolver* resolver = nullptr;
    IUnknown* object = nullptr;
    IMFTopology* topology = nullptr;
    MF_OBJECT_TYPE type = MF_OBJECT_INVALID;
    HRESULT hr = mf::CreateSourceResolver(&resolver);
    if (SUCCEEDED(hr))
        hr = resolver->CreateObjectFromURL(path.c_str(), MF_RESOLUTION_MEDIASOURCE, nullptr, &type,
                                           &object);
    if (SUCCEEDED(hr))
        hr = object->QueryInterface(IID_IMFMediaSource, reinterpret_cast<void**>(&p->source));
    if (SUCCEEDED(hr))
        hr = p->source->CreatePresentationDescriptor(&p->descriptor);
    if (SUCCEEDED(hr)) {
        UINT64 duration = 0;
        if (SUCCEEDED(p->descriptor->GetUINT64(MF_PD_DURATION, &duration)))
            p->duration = static_cast<LONGLONG>(duration);
        ReadMetadata(p);
        hr = BuildTopology(p, &topology);
    }
    if (SUCCEEDED(hr))
        hr = mf::CreateMediaSession(nullptr, &p->session);
    // Success here means only that the request was queued. A topology that cannot be resolved
    // shows up later as a session event with a failed status.
    if (SUCCEEDED(hr))
        hr = p->session->SetTopology(0, topology);
    SafeRelease(&topology);
    SafeRelease(&object);
    SafeRelease(&resolver);
    // CloseMfPlayback tests each pointer, so it can undo an opening that stopped at any step.
    if (FAILED(hr))
        CloseMfPlayback(p);
    return hr;
}

bool NextSessionEvent(IMFMediaSession* session, DWORD timeoutMs, MediaEventType* type,
                      HRESULT* status, GUID* extendedType, PROPVARIANT* value) {
    const DWORD begin = GetTickCount();
    for (;;) {
        IMFMediaEvent* event = nullptr;
        // Polled without waiting, because a blocking GetEvent has no time limit.
        const HRESULT hr = session->GetEvent(MF_EVENT_FLAG_NO_WAIT, &event);
        if (SUCCEEDED(hr)) {
            event->GetType(type);
            event->GetStatus(status);
            if (extendedType != nullptr)
                event->GetExtendedType(extendedType);
            if (value != nullptr)
                event->GetValue(value);
            event->Release();
            return true;
        }
        // An error other than an empty queue ends the wait at once, so false does not always mean
        // that the time ran out. The queue is asked before the time is checked, so a timeout of 0
        // still takes a waiting event.
        if (hr != MF_E_NO_EVENTS_AVAILABLE || GetTickCount() - begin >= timeoutMs)
            return false;
        Sleep(5);
    }
}

// Close is asynchronous, so the session is given time to finish with the source before either is
// shut down; the references go last.
void CloseMfPlayback(MfPlayback* p) {
    if (p->session != nullptr && SUCCEEDED(p->session->Close())) {
        MediaEventType type = MEUnknown;
        HRESULT status = S_OK;
        // Events still queued are read and dropped on the way. The 5 seconds bound each wait for
        // an event, not the loop as a whole.
        while (NextSessionEvent(p->session, 5000, &type, &status) && type != MESessionClosed) {
        }
    }
    if (p->source != nullptr)
        p->source->Shutdown();
    if (p->session != nullptr)
        p->session->Shutdown();
    SafeRelease(&p->descriptor);
    SafeRelease(&p->source);
    SafeRelease(&p->session);
}

}  // namespace player
