// The APE media source: one audio stream of the file's PCM, its presentation descriptor, the
// source's side of the event protocol (start, seek, pause, stop, shutdown) and its metadata
// provider. Every state change and every sample is worked on the source's own work queue, one
// operation after another; the stream object (ape_media_stream.h) only forwards its requests
// here. Opening the file is the byte stream handler's, on the same queue.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mediafoundation/ape_mf_metadata.h"
#include "mediafoundation/mf_byte_stream_reader.h"
#include "mediafoundation/mf_declarations.h"
#include "mediafoundation/mf_event_generator.h"
#include "mediafoundation/mf_work_queue.h"
#include "platform/com/critical_section.h"
#include "platform/com/unknown.h"
#include "quillfen/ape.h"

namespace apemf {

class ApeMediaStream;

class ApeMediaSource final : public CUnknown,
                             public MfEventGenerator<ApeMediaSource, IMFMediaSource>,
                             public IMFGetService,
                             public IMFMetadataProvider {
public:
    // Takes `decoder` (and `reader`, the input it reads through, null for a file the codec
    // opened itself) and `queue`, the queue it was opened on, and makes a source of
    // them, with one reference in *ppSource. The source works on the queue until Shutdown.
    static HRESULT Create(qape_decoder* decoder, std::unique_ptr<MfByteStreamReader> reader,
                          MfWorkQueue queue, IMFMediaSource** ppSource);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMFMediaSource
    STDMETHODIMP GetCharacteristics(DWORD* pdwCharacteristics) override;
    STDMETHODIMP CreatePresentationDescriptor(
        IMFPresentationDescriptor** ppPresentationDescriptor) override;
    STDMETHODIMP Start(IMFPresentationDescriptor* pPresentationDescriptor,
                       const GUID* pguidTimeFormat, const PROPVARIANT* pvarStartPosition) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Shutdown() override;

    // IMFGetService: the metadata provider (MF_METADATA_PROVIDER_SERVICE).
    STDMETHODIMP GetService(REFGUID guidService, REFIID riid, LPVOID* ppvObject) override;

    // IMFMetadataProvider: the tag's texts, for the presentation (stream 0 gives the same).
    STDMETHODIMP GetMFMetadata(IMFPresentationDescriptor* pPresentationDescriptor,
                               DWORD dwStreamIdentifier, DWORD dwFlags,
                               IMFMetadata** ppMFMetadata) override;

    // The stream's request for one sample (`token` may be null), answered in order.
    HRESULT RequestSample(IUnknown* token);
    // S_OK while the source lives, MF_E_SHUTDOWN after Shutdown.
    HRESULT CheckLive();
    IMFMediaEventQueue* EventQueue() const { return eventQueue; }

private:
    enum class State { Stopped, Started, Paused, Shutdown };
    struct Operation {
        enum Kind { Start, Pause, Stop, Serve } kind;
        State from = State::Stopped;  // Start: the state it left
        bool hasPosition = false;     // Start: a new position was given
        LONGLONG time = 0;            // Start: that position, in 100-ns units
        bool selected = true;         // Start: the presentation selects the stream
    };

    // The work queue's callback: runs the source's operations in order.
    class WorkCallback final : public IMFAsyncCallback {
    public:
        explicit WorkCallback(ApeMediaSource* source) : mediaSource(source) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
        STDMETHODIMP_(ULONG) AddRef() override { return mediaSource->GetOwner()->AddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return mediaSource->GetOwner()->Release(); }
        STDMETHODIMP GetParameters(DWORD* pdwFlags, DWORD* pdwQueue) override;
        STDMETHODIMP Invoke(IMFAsyncResult* pAsyncResult) override;

    private:
        ApeMediaSource* const mediaSource;
    };

    ApeMediaSource(qape_decoder* decoder, std::unique_ptr<MfByteStreamReader> reader,
                   MfWorkQueue queue);
    ~ApeMediaSource() override;
    HRESULT Initialize();
    HRESULT CreatePcmType(IMFMediaType** ppType) const;

    // Queues an operation (the lock held); true when a work item must be put for it, which
    // Schedule() does after the lock was released in between.
    bool Enqueue(const Operation& operation);
    void Schedule();
    void RunOperations();
    // The operations, run on the work queue without the lock.
    void DoStart(const Operation& operation);
    // Pause and stop: the stream's event when it is active, then the source's.
    void DoHalt(MediaEventType streamEvent, MediaEventType sourceEvent);
    void DoServe();
    // One sample from the decoder's position for `token`; false when the input failed.
    bool DeliverSample(ApeMediaStream* stream, IUnknown* token);
    void DeliverEnd(ApeMediaStream* stream);
    // The stream while the source is not shut down (a new reference), else null.
    ApeMediaStream* LiveStream();

    std::int64_t BlockOfTime(LONGLONG time) const;
    LONGLONG TimeOfBlock(std::int64_t block) const;

    CCritSec stateLock;
    WorkCallback work{this};
    qape_decoder* const fileDecoder;  // owned
    const std::unique_ptr<MfByteStreamReader> byteReader;
    qape_format format = {};
    qape_facts facts = {};
    ApeMetadata::Items metadataItems;
    IMFMediaEventQueue* eventQueue = nullptr;                     // owned; set once, then constant
    IMFPresentationDescriptor* presentationDescriptor = nullptr;  // owned; set once, then constant

    // Guarded by stateLock.
    MfWorkQueue workQueue;  // given up at Shutdown
    State state = State::Stopped;
    ApeMediaStream* mediaStream = nullptr;  // one reference, released at shutdown
    bool streamActive = false;              // selected by the last start
    bool streamEnded = false;               // the end of stream has been sent
    std::deque<IUnknown*> tokens;           // requests not yet answered (one reference each)
    std::deque<Operation> operations;
    bool workScheduled = false;

    // Touched by the operations alone (one at a time).
    bool everStarted = false;
    std::int64_t position = 0;  // the next block to deliver
    bool discontinuity = false;
    std::int32_t lastDamagedFrame = -1;  // reported already; -1: none since the last seek
};

}  // namespace apemf
