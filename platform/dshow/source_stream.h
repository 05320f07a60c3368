// CSourceStream: an output pin of a CSource with its own streaming thread. Leaving Stopped
// commits the allocator and starts the thread; the thread's loop takes empty samples, has
// the derived pin fill them (FillBuffer) and delivers them until the stream ends or a
// command arrives. Stopping decommits the allocator and ends the thread.
#pragma once

#include "platform/dshow/am_thread.h"
#include "platform/dshow/base_pin.h"
#include "platform/dshow/source.h"

class CSourceStream : public CAMThread, public CBaseOutputPin {
public:
    // Adds itself to the filter's pin array (the result goes to *phr).
    CSourceStream(const TCHAR* pObjectName, HRESULT* phr, CSource* pms, LPCWSTR pName);
    ~CSourceStream() override;

    // Commands to the streaming thread.
    enum Command { CMD_INIT, CMD_PAUSE, CMD_RUN, CMD_STOP, CMD_EXIT };
    HRESULT Init() { return static_cast<HRESULT>(CallWorker(CMD_INIT)); }
    HRESULT Exit() { return static_cast<HRESULT>(CallWorker(CMD_EXIT)); }
    HRESULT Run() { return static_cast<HRESULT>(CallWorker(CMD_RUN)); }
    HRESULT Pause() { return static_cast<HRESULT>(CallWorker(CMD_PAUSE)); }
    HRESULT Stop() { return static_cast<HRESULT>(CallWorker(CMD_STOP)); }
    using CBaseOutputPin::Run;

    // The pin's id is its position in the filter plus one, as decimal text.
    STDMETHODIMP QueryId(LPWSTR* Id) override;

    // Fills one sample: S_OK to deliver it, S_FALSE at the end of the stream, else an error
    // (end of stream and EC_ERRORABORT).
    virtual HRESULT FillBuffer(IMediaSample* pSample) = 0;
    virtual HRESULT OnThreadCreate() { return NOERROR; }
    virtual HRESULT OnThreadDestroy() { return NOERROR; }
    // Called each time the streaming loop (re)starts.
    virtual HRESULT OnThreadStartPlay() { return NOERROR; }

    // Connected pins: commit and start the thread / decommit, stop and end the thread.
    HRESULT Active() override;
    HRESULT Inactive() override;

    // The single offered type: accepted when equal to GetMediaType(CMediaType*).
    HRESULT CheckMediaType(const CMediaType* pMediaType) override;
    // Position 0 is GetMediaType(CMediaType*), under the state lock.
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    virtual HRESULT GetMediaType(CMediaType* pMediaType);

protected:
    Command GetRequest() { return static_cast<Command>(CAMThread::GetRequest()); }
    BOOL CheckRequest(Command* pCom);

    DWORD ThreadProc() override;
    virtual HRESULT DoBufferProcessingLoop();

    CSource* m_pFilter;  // the owning filter (not referenced: it owns the pin)
};
