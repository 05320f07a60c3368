// ApeMediaSource, the caller's side: creation with its presentation descriptor (the PCM type
// the DirectShow pin offers too, the duration from the block count, the file's size, bitrate
// and MIME type), the state checks of start, pause, stop and shutdown, and the metadata
// service (its texts read once, when the source opens). Each state change is
// checked and recorded here under the lock, then queued as an operation that
// ape_media_source_work.cpp runs on the work queue.
#include "mediafoundation/ape_media_source.h"

#include <new>
#include <utility>

#include "mediafoundation/ape_media_stream.h"
#include "mediafoundation/ape_mf_ids.h"
#include "mediafoundation/ape_mf_metadata.h"
#include "mediafoundation/mf_runtime.h"

namespace apemf {

// Ownership of the decoder passes in with the call, so the failure paths before a source exists
// close it by hand; afterwards the destructor does it. The reader and the queue are held by value
// and clean up after themselves, the reader outliving the explicit qape_close calls here.
HRESULT ApeMediaSource::Create(qape_decoder* decoder, std::unique_ptr<MfByteStreamReader> reader,
                               MfWorkQueue queue, IMFMediaSource** ppSource) {
    if (ppSource == nullptr) {
        qape_close(decoder);
        return E_POINTER;
    }
    *ppSource = nullptr;
    auto* source = new (std::nothrow) ApeMediaSource(decoder, std::move(reader), std::move(queue));
    if (source == nullptr) {
        qape_close(decoder);
        return E_OUTOFMEMORY;
    }
    // This reference keeps the source alive through Initialize and is the one handed out in
    // *ppSource; the failure path gives it up again.
    source->NonDelegatingAddRef();
    const HRESULT hr = source->Initialize();
    if (FAILED(hr)) {
        // Initialize can stop halfway, so members may still be null here. Shutdown copes with
        // that, and it shuts the event queue and stream down and gives up the work queue before
        // the last reference goes.
        source->Shutdown();
        source->NonDelegatingRelease();
        return hr;
    }
    *ppSource = source;
    return S_OK;
}

// The format and the facts are copied out once and not written again, so both the caller's methods
// and the work queue's operations read them without the lock.
ApeMediaSource::ApeMediaSource(qape_decoder* decoder, std::unique_ptr<MfByteStreamReader> reader,
                               MfWorkQueue queue)
    : CUnknown(TEXT("APE media source"), nullptr),
      fileDecoder(decoder),
      byteReader(std::move(reader)),
      workQueue(std::move(queue)) {
    qape_get_format(fileDecoder, &format);
    qape_get_facts(fileDecoder, &facts);
}

ApeMediaSource::~ApeMediaSource() {
    // Shutdown has already taken the tokens and the stream; these releases matter for a source
    // that goes without it.
    for (IUnknown* token : tokens)
        if (token != nullptr)
            token->Release();
    if (mediaStream != nullptr)
        mediaStream->Release();
    if (presentationDescriptor != nullptr)
        presentationDescriptor->Release();
    if (eventQueue != nullptr) {
        eventQueue->Shutdown();
        eventQueue->Release();
    }
    // Closed in the destructor's body, while byteReader, which the decoder may read through, still
    // exists: members are destroyed only after the body ends.
    qape_close(fileDecoder);
}

// Each attribute is set only if the one before it succeeded, so the first failure is what the
// caller gets. *ppType is written on success alone, with one reference for the caller.
HRESULT ApeMediaSource::CreatePcmType(IMFMediaType** ppType) const {
    IMFMediaType* type = nullptr;
    HRESULT hr = mf::CreateMediaType(&type);
    if (FAILED(hr))
        return hr;
    // Initialize has already refused zero and negative values of these two, so the casts to
    // unsigned keep their value.
    const auto rate = static_cast<UINT32>(format.sample_rate);
    const auto align = static_cast<UINT32>(format.block_align);
    hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    if (SUCCEEDED(hr))
        hr = type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, static_cast<UINT32>(format.channels));
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate);
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE,
                             static_cast<UINT32>(format.bits_per_sample));
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, align);
    // For example, 44100 blocks a second of 4 bytes each give 176400 bytes a second.
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, rate * align);
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, TRUE);
    if (FAILED(hr)) {
        type->Release();
        return hr;
    }
    *ppType = type;
    return S_OK;
}

// Builds what stays constant for the source's life, with the stream last. On failure it releases
// only its locals; members already set are left to Create, which shuts the source down.
HRESULT ApeMediaSource::Initialize() {
    // TimeOfBlock and BlockOfTime divide by the sample rate, and sample buffers are sized by the
    // block alignment, so neither may be zero or negative.
    if (format.sample_rate <= 0 || format.block_align <= 0)
        return MF_E_INVALID_FILE_FORMAT;
    // Read now, before any operation can be using the decoder; GetMFMetadata later answers from
    // these items and leaves the decoder alone.
    metadataItems = ApeMetadata::ReadItems(fileDecoder);
    HRESULT hr = mf::CreateEventQueue(&eventQueue);
    if (FAILED(hr))
        return hr;
    IMFMediaType* type = nullptr;
    hr = CreatePcmType(&type);
    if (FAILED(hr))
        return hr;
    IMFStreamDescriptor* streamDescriptor = nullptr;
    // The stream gets identifier 0, the one that Start and GetMFMetadata accept.
    hr = mf::CreateStreamDescriptor(0, 1, &type, &streamDescriptor);
    IMFMediaTypeHandler* handler = nullptr;
    if (SUCCEEDED(hr))
        hr = streamDescriptor->GetMediaTypeHandler(&handler);
    if (SUCCEEDED(hr))
        hr = handler->SetCurrentMediaType(type);
    if (SUCCEEDED(hr))
        hr = mf::CreatePresentationDescriptor(1, &streamDescriptor, &presentationDescriptor);
    // Selected in advance, so a caller that passes an unchanged clone to Start gets the stream.
    if (SUCCEEDED(hr))
        hr = presentationDescriptor->SelectStream(0);
    // In 100-ns units: 441000 blocks at 44100 Hz are 10 seconds, or 100000000.
    if (SUCCEEDED(hr))
        hr = presentationDescriptor->SetUINT64(
            MF_PD_DURATION, static_cast<UINT64>(TimeOfBlock(facts.total_blocks)));
    if (SUCCEEDED(hr))
        hr = presentationDescriptor->SetUINT64(mfdecl::MF_PD_TOTAL_FILE_SIZE,
                                               static_cast<UINT64>(facts.file_bytes));
    // Scaled from thousands of bits to bits per second: 700 becomes 700000.
    if (SUCCEEDED(hr))
        hr = presentationDescriptor->SetUINT32(mfdecl::MF_PD_AUDIO_ENCODING_BITRATE,
                                               static_cast<UINT32>(facts.average_bitrate) * 1000u);
    if (SUCCEEDED(hr))
        hr = presentationDescriptor->SetString(mfdecl::MF_PD_MIME_TYPE, kApeMimeType);
    if (SUCCEEDED(hr))
        hr = ApeMediaStream::Create(this, streamDescriptor, &mediaStream);
    if (handler != nullptr)
        handler->Release();
    if (streamDescriptor != nullptr)
        streamDescriptor->Release();
    type->Release();
    return hr;
}

// IMFMetadataProvider is not answered here; callers get it through GetService.
STDMETHODIMP ApeMediaSource::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (riid == __uuidof(IMFMediaSource) || riid == __uuidof(IMFMediaEventGenerator))
        return GetInterface(static_cast<IMFMediaSource*>(this), ppv);
    if (riid == __uuidof(IMFGetService))
        return GetInterface(static_cast<IMFGetService*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// The answer is only a snapshot, since the lock is gone on return. Methods that change the state
// or queue work therefore look at it again under their own lock.
HRESULT ApeMediaSource::CheckLive() {
    CAutoLock lock(&stateLock);
    return state == State::Shutdown ? MF_E_SHUTDOWN : S_OK;
}

// --- IMFMediaSource ---

STDMETHODIMP ApeMediaSource::GetCharacteristics(DWORD* pdwCharacteristics) {
    CheckPointer(pdwCharacteristics, E_POINTER);
    HRESULT hr = CheckLive();
    if (FAILED(hr))
        return hr;
    *pdwCharacteristics = MFMEDIASOURCE_CAN_SEEK | MFMEDIASOURCE_CAN_PAUSE;
    return S_OK;
}

STDMETHODIMP ApeMediaSource::CreatePresentationDescriptor(
    IMFPresentationDescriptor** ppPresentationDescriptor) {
    CheckPointer(ppPresentationDescriptor, E_POINTER);
    *ppPresentationDescriptor = nullptr;
    HRESULT hr = CheckLive();
    // A clone per call, so that a caller's changes to the stream selection do not reach the
    // source's own descriptor.
    return SUCCEEDED(hr) ? presentationDescriptor->Clone(ppPresentationDescriptor) : hr;
}

// Checks the request and records it; S_OK means only that the start was accepted. DoStart seeks
// later on the work queue and reports the outcome in its events.
STDMETHODIMP ApeMediaSource::Start(IMFPresentationDescriptor* pPresentationDescriptor,
                                   const GUID* pguidTimeFormat,
                                   const PROPVARIANT* pvarStartPosition) {
    CheckPointer(pPresentationDescriptor, E_POINTER);
    CheckPointer(pvarStartPosition, E_POINTER);
    HRESULT hr = CheckLive();
    if (FAILED(hr))
        return hr;
    if (pguidTimeFormat != nullptr && *pguidTimeFormat != GUID_NULL)
        return MF_E_UNSUPPORTED_TIME_FORMAT;
    Operation operation{Operation::Start};
    // VT_I8 asks for a position; VT_EMPTY resumes where the source is, or begins at block 0 after
    // a stop. A time past the end is not refused: BlockOfTime limits it to the last block count,
    // and the first request then gets the end of the stream.
    if (pvarStartPosition->vt == VT_I8) {
        if (pvarStartPosition->hVal.QuadPart < 0)
            return MF_E_INVALIDREQUEST;
        operation.hasPosition = true;
        operation.time = pvarStartPosition->hVal.QuadPart;
    } else if (pvarStartPosition->vt != VT_EMPTY) {
        return MF_E_UNSUPPORTED_TIME_FORMAT;
    }
    // The caller's descriptor is asked before the lock is taken: it is not ours.
    DWORD count = 0;
    BOOL selected = FALSE;
    IMFStreamDescriptor* streamDescriptor = nullptr;
    if (FAILED(pPresentationDescriptor->GetStreamDescriptorCount(&count)) || count != 1 ||
        FAILED(
            pPresentationDescriptor->GetStreamDescriptorByIndex(0, &selected, &streamDescriptor)))
        return E_INVALIDARG;
    // Starts at a value that is refused, so a failing call that leaves it untouched ends in
    // E_INVALIDARG.
    DWORD id = 1;
    streamDescriptor->GetStreamIdentifier(&id);
    streamDescriptor->Release();
    if (id != 0)
        return E_INVALIDARG;
    operation.selected = selected != FALSE;

    bool schedule = false;
    {
        CAutoLock lock(&stateLock);
        // Shutdown may have come in since CheckLive, while the caller's descriptor was being
        // asked.
        if (state == State::Shutdown)
            return MF_E_SHUTDOWN;
        // The state is already Started when the operation runs, so the old one travels with it: a
        // position given from Paused is reported as a seek, one given from Stopped as a start.
        operation.from = state;
        // Only a start that sets a new position makes samples available again. Resuming without
        // one after the end keeps the flag, and RequestSample goes on answering
        // MF_E_END_OF_STREAM.
        if (operation.hasPosition || state == State::Stopped)
            streamEnded = false;
        streamActive = operation.selected;
        state = State::Started;
        schedule = Enqueue(operation);
    }
    if (schedule)
        Schedule();
    return S_OK;
}

// Allowed only from Started. Unanswered requests stay in the queue, unlike at a stop, and DoServe
// delivers nothing until the state is Started again.
STDMETHODIMP ApeMediaSource::Pause() {
    bool schedule = false;
    {
        CAutoLock lock(&stateLock);
        if (state == State::Shutdown)
            return MF_E_SHUTDOWN;
        if (state != State::Started)
            return MF_E_INVALID_STATE_TRANSITION;
        state = State::Paused;
        schedule = Enqueue(Operation{Operation::Pause});
    }
    if (schedule)
        Schedule();
    return S_OK;
}

// Accepted in every state but Shutdown, even when already stopped. The decoder's position is left
// alone, because the next start from Stopped sets it anyway.
STDMETHODIMP ApeMediaSource::Stop() {
    std::deque<IUnknown*> dropped;
    bool schedule = false;
    {
        CAutoLock lock(&stateLock);
        if (state == State::Shutdown)
            return MF_E_SHUTDOWN;
        state = State::Stopped;
        dropped.swap(tokens);
        schedule = Enqueue(Operation{Operation::Stop});
    }
    if (schedule)
        Schedule();
    // Released after the lock is dropped, since releasing a caller's object can run code that
    // calls back into the source.
    for (IUnknown* token : dropped)
        if (token != nullptr)
            token->Release();
    return S_OK;
}

STDMETHODIMP ApeMediaSource::Shutdown() {
    std::deque<IUnknown*> dropped;
    ApeMediaStream* stream = nullptr;
    {
        CAutoLock lock(&stateLock);
        if (state == State::Shutdown)
            return MF_E_SHUTDOWN;
        state = State::Shutdown;
        dropped.swap(tokens);
        // State changes still queued are discarded and send no events.
        operations.clear();
        std::swap(stream, mediaStream);
        // No work is put on the queue after this (Schedule() looks at the state first). A
        // queue given up with work still on it would drop that work without releasing what it
        // holds (the source itself, under Wine): while work is scheduled, the work item gives
        // the queue up when it sees the state.
        if (!workScheduled)
            workQueue.Release();
    }
    // Operations already running see the state and stop; the decoder stays until the last
    // reference goes, which a running operation holds.
    if (eventQueue != nullptr)
        eventQueue->Shutdown();
    // An operation in progress may still be using the stream; it holds its own reference from
    // LiveStream, so this release does not pull the object away from it.
    if (stream != nullptr) {
        stream->Shutdown();
        stream->Release();
    }
    for (IUnknown* token : dropped)
        if (token != nullptr)
            token->Release();
    return S_OK;
}

// Queues the request if the state allows it and returns at once; DoServe sends the sample later. A
// null token is queued too, because each entry stands for one sample owed.
HRESULT ApeMediaSource::RequestSample(IUnknown* token) {
    if (token != nullptr)
        token->AddRef();
    HRESULT hr = S_OK;
    bool schedule = false;
    {
        CAutoLock lock(&stateLock);
        if (state == State::Shutdown)
            hr = MF_E_SHUTDOWN;
        else if (state == State::Stopped)
            hr = MF_E_MEDIA_SOURCE_WRONGSTATE;
        else if (!streamActive)
            hr = MF_E_INVALIDREQUEST;
        else if (streamEnded)
            hr = MF_E_END_OF_STREAM;
        if (SUCCEEDED(hr)) {
            // A request made while paused waits for the next start.
            tokens.push_back(token);
            // One Serve goes in per request, yet DoServe empties the whole token queue, so a later
            // Serve may find nothing to do.
            schedule = Enqueue(Operation{Operation::Serve});
        }
    }
    // A refused request was never queued, so the reference taken at the top is given back here.
    if (FAILED(hr) && token != nullptr)
        token->Release();
    if (schedule)
        Schedule();
    return hr;
}

// --- IMFGetService, IMFMetadataProvider ---

STDMETHODIMP ApeMediaSource::GetService(REFGUID guidService, REFIID riid, LPVOID* ppvObject) {
    CheckPointer(ppvObject, E_POINTER);
    *ppvObject = nullptr;
    HRESULT hr = CheckLive();
    if (FAILED(hr))
        return hr;
    if (guidService != MF_METADATA_PROVIDER_SERVICE)
        return MF_E_UNSUPPORTED_SERVICE;
    if (riid != __uuidof(IMFMetadataProvider) && riid != IID_IUnknown)
        return E_NOINTERFACE;
    return GetInterface(static_cast<IMFMetadataProvider*>(this), ppvObject);
}

STDMETHODIMP ApeMediaSource::GetMFMetadata(IMFPresentationDescriptor* pPresentationDescriptor,
                                           DWORD dwStreamIdentifier, DWORD /*dwFlags*/,
                                           IMFMetadata** ppMFMetadata) {
    // Checked for null only: the source has a single presentation, so the answer does not depend
    // on the descriptor's content.
    CheckPointer(pPresentationDescriptor, E_POINTER);
    CheckPointer(ppMFMetadata, E_POINTER);
    *ppMFMetadata = nullptr;
    HRESULT hr = CheckLive();
    if (FAILED(hr))
        return hr;
    if (dwStreamIdentifier != 0)
        return MF_E_INVALIDSTREAMNUMBER;
    return ApeMetadata::Create(metadataItems, ppMFMetadata);
}

}  // namespace apemf
