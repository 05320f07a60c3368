// ApeMediaSource, the work queue's side: the operations that the caller's side queued, run
// one after another (a work item runs them while any are queued, so that two never overlap
// even on a queue of several threads), each without the source's lock while it decodes or
// calls out. Samples hold about 100 ms of whole blocks; times and durations come from block
// counts, exactly. The end of the stream answers the request after the last sample.
#include <algorithm>
#include <vector>

#include "mediafoundation/ape_media_source.h"
#include "mediafoundation/ape_media_stream.h"
#include "mediafoundation/mf_runtime.h"
#include "quillfen/ape_events.h"

namespace apemf {

namespace {

constexpr LONGLONG kUnitsPerSecond = 10000000;

PROPVARIANT TimeValue(LONGLONG time) {
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_I8;
    value.hVal.QuadPart = time;
    return value;
}

}  // namespace

// Whole seconds and the rest apart, so that neither product can overflow.
std::int64_t ApeMediaSource::BlockOfTime(LONGLONG time) const {
    const std::int64_t rate = format.sample_rate;
    const std::int64_t seconds = time / kUnitsPerSecond;
    if (seconds > facts.total_blocks / rate)
        return facts.total_blocks;
    const std::int64_t block = seconds * rate + (time % kUnitsPerSecond) * rate / kUnitsPerSecond;
    return std::min(block, facts.total_blocks);
}

LONGLONG ApeMediaSource::TimeOfBlock(std::int64_t block) const {
    const std::int64_t rate = format.sample_rate;
    return (block / rate) * kUnitsPerSecond + (block % rate) * kUnitsPerSecond / rate;
}

bool ApeMediaSource::Enqueue(const Operation& operation) {
    operations.push_back(operation);
    if (workScheduled)
        return false;
    workScheduled = true;
    return true;
}

void ApeMediaSource::Schedule() {
    // Under the lock, so that Shutdown cannot give the queue up between the look at the state
    // and the put; putting an item only queues it.
    CAutoLock lock(&stateLock);
    if (state == State::Shutdown) {
        // Shutdown came in between and left the queue to the work item that is not put.
        workScheduled = false;
        workQueue.Release();
        return;
    }
    if (SUCCEEDED(mf::PutWorkItem(workQueue.Id(), &work, nullptr)))
        return;
    // No work item: the operations stay queued for the next call that puts one.
    workScheduled = false;
}

STDMETHODIMP ApeMediaSource::WorkCallback::QueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (riid == __uuidof(IMFAsyncCallback) || riid == IID_IUnknown) {
        *ppv = static_cast<IMFAsyncCallback*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP ApeMediaSource::WorkCallback::GetParameters(DWORD* /*pdwFlags*/, DWORD* /*pdwQueue*/) {
    return E_NOTIMPL;  // the defaults: the queue it was put on
}

STDMETHODIMP ApeMediaSource::WorkCallback::Invoke(IMFAsyncResult* /*pAsyncResult*/) {
    mediaSource->workQueue.EnterWork();
    mediaSource->RunOperations();
    return S_OK;
}

void ApeMediaSource::RunOperations() {
    for (;;) {
        Operation operation{Operation::Serve};
        {
            CAutoLock lock(&stateLock);
            if (operations.empty() || state == State::Shutdown) {
                operations.clear();
                workScheduled = false;
                if (state == State::Shutdown)
                    workQueue.Release();
                return;
            }
            operation = operations.front();
            operations.pop_front();
        }
        switch (operation.kind) {
            case Operation::Start:
                DoStart(operation);
                break;
            case Operation::Pause:
                DoHalt(MEStreamPaused, MESourcePaused);
                break;
            case Operation::Stop:
                DoHalt(MEStreamStopped, MESourceStopped);
                break;
            case Operation::Serve:
                DoServe();
                break;
        }
    }
}

ApeMediaStream* ApeMediaSource::LiveStream() {
    CAutoLock lock(&stateLock);
    if (state == State::Shutdown || mediaStream == nullptr)
        return nullptr;
    mediaStream->AddRef();
    return mediaStream;
}

void ApeMediaSource::DoStart(const Operation& operation) {
    const bool seeking = operation.hasPosition && operation.from != State::Stopped;
    const bool positioned = operation.hasPosition || operation.from == State::Stopped;
    HRESULT hr = S_OK;
    if (positioned) {
        // A start position is a block: floor(time × rate / 10^7), its own time exactly.
        position = operation.hasPosition ? BlockOfTime(operation.time) : 0;
        if (position < facts.total_blocks && qape_seek(fileDecoder, position) != QAPE_OK)
            hr = MF_E_INVALID_FILE_FORMAT;
        discontinuity = true;
        lastDamagedFrame = -1;
    }
    // A start at a position gives its time; a resume, from pause or while running, none.
    PROPVARIANT time = TimeValue(TimeOfBlock(position));
    if (!positioned)
        time.vt = VT_EMPTY;
    ApeMediaStream* stream = LiveStream();
    if (stream == nullptr)
        return;
    if (operation.selected) {
        eventQueue->QueueEventParamUnk(everStarted ? MEUpdatedStream : MENewStream, GUID_NULL, S_OK,
                                       static_cast<IMFMediaStream*>(stream));
        everStarted = true;
        stream->Send(seeking ? MEStreamSeeked : MEStreamStarted, hr, &time);
    }
    eventQueue->QueueEventParamVar(seeking ? MESourceSeeked : MESourceStarted, GUID_NULL, hr,
                                   &time);
    stream->Release();
    DoServe();  // requests made while paused or stopped in between
}

void ApeMediaSource::DoHalt(MediaEventType streamEvent, MediaEventType sourceEvent) {
    ApeMediaStream* stream = LiveStream();
    if (stream == nullptr)
        return;
    bool active = false;
    {
        CAutoLock lock(&stateLock);
        active = streamActive;
    }
    if (active)
        stream->Send(streamEvent, S_OK, nullptr);
    eventQueue->QueueEventParamVar(sourceEvent, GUID_NULL, S_OK, nullptr);
    stream->Release();
}

void ApeMediaSource::DoServe() {
    for (;;) {
        IUnknown* token = nullptr;
        {
            CAutoLock lock(&stateLock);
            if (state != State::Started || tokens.empty() || mediaStream == nullptr)
                return;
            token = tokens.front();
            tokens.pop_front();
        }
        ApeMediaStream* stream = LiveStream();
        if (stream != nullptr) {
            if (position >= facts.total_blocks || !DeliverSample(stream, token))
                DeliverEnd(stream);
            stream->Release();
        }
        if (token != nullptr)
            token->Release();
    }
}

bool ApeMediaSource::DeliverSample(ApeMediaStream* stream, IUnknown* token) {
    const std::int64_t align = format.block_align;
    // About 100 ms of whole blocks, never past the range's end.
    const std::int64_t wanted =
        std::min<std::int64_t>(std::max(format.sample_rate / 10, 1), facts.total_blocks - position);
    IMFMediaBuffer* buffer = nullptr;
    BYTE* data = nullptr;
    if (FAILED(mf::CreateMemoryBuffer(static_cast<DWORD>(wanted * align), &buffer)))
        return false;
    if (FAILED(buffer->Lock(&data, nullptr, nullptr))) {
        buffer->Release();
        return false;
    }
    std::int64_t got = 0;
    std::vector<std::int32_t> damaged;
    bool failed = false;
    while (got < wanted) {
        qape_frame frame = {};
        const qape_error error =
            qape_decode_frame(fileDecoder, data + got * align,
                              static_cast<std::size_t>((wanted - got) * align), &frame);
        if (error != QAPE_OK && error != QAPE_ERROR_FRAME)
            failed = true;
        if (frame.blocks <= 0 || failed)
            break;
        if (frame.ok == 0 && frame.index != lastDamagedFrame) {
            lastDamagedFrame = frame.index;
            damaged.push_back(frame.index);
        }
        got += frame.blocks;
    }
    buffer->Unlock();
    buffer->SetCurrentLength(static_cast<DWORD>(got * align));

    IMFSample* sample = nullptr;
    HRESULT hr = got > 0 ? mf::CreateSample(&sample) : E_FAIL;
    if (SUCCEEDED(hr))
        hr = sample->AddBuffer(buffer);
    if (SUCCEEDED(hr))
        hr = sample->SetSampleTime(TimeOfBlock(position));
    if (SUCCEEDED(hr))
        hr = sample->SetSampleDuration(TimeOfBlock(position + got) - TimeOfBlock(position));
    if (SUCCEEDED(hr) && discontinuity)
        hr = sample->SetUINT32(MFSampleExtension_Discontinuity, TRUE);
    if (SUCCEEDED(hr) && token != nullptr)
        hr = sample->SetUnknown(MFSampleExtension_Token, token);
    if (SUCCEEDED(hr) && !damaged.empty())
        hr = sample->SetUINT32(MF_APE_DAMAGED_FRAME, static_cast<UINT32>(damaged.front()));
    buffer->Release();
    if (SUCCEEDED(hr)) {
        position += got;
        discontinuity = false;
        stream->SendUnknown(MEMediaSample, sample);
        for (std::int32_t frame : damaged) {
            PROPVARIANT value;
            PropVariantInit(&value);
            value.vt = VT_UI4;
            value.ulVal = static_cast<ULONG>(frame);
            eventQueue->QueueEventParamVar(MEExtendedType, MF_APE_DAMAGED_FRAME, S_OK, &value);
        }
    }
    if (sample != nullptr)
        sample->Release();
    if (failed) {
        // The input failed: the source says so, and the stream ends after what was decoded.
        eventQueue->QueueEventParamVar(MEError, GUID_NULL, MF_E_INVALID_FILE_FORMAT, nullptr);
        position = facts.total_blocks;
    }
    return SUCCEEDED(hr);
}

void ApeMediaSource::DeliverEnd(ApeMediaStream* stream) {
    std::deque<IUnknown*> dropped;
    {
        CAutoLock lock(&stateLock);
        if (streamEnded)
            return;
        streamEnded = true;
        dropped.swap(tokens);
    }
    stream->Send(MEEndOfStream, S_OK, nullptr);
    eventQueue->QueueEventParamVar(MEEndOfPresentation, GUID_NULL, S_OK, nullptr);
    for (IUnknown* token : dropped)
        if (token != nullptr)
            token->Release();
}

}  // namespace apemf
