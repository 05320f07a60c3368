// CSourceStream: the streaming thread of a source pin. Active starts it (init, then pause),
// Inactive decommits the allocator first, so that a thread waiting for a buffer wakes,
// then stops and ends it. The loop fills and delivers samples between commands.
#include "platform/dshow/source_stream.h"

// Runs a worker thread that turns FillBuffer's output into delivered samples. The filter's state
// changes reach the thread as commands, each of which waits for a Reply, so a missing reply would
// block the sender. ThreadProc accepts only the init command at first, then dispatches the others
// and enters the buffer loop on run or pause. The loop polls for commands between samples and
// leaves a stop for ThreadProc to answer. Active and Inactive hold the filter's state lock while
// they wait for these replies, so code on the thread must not need that lock before replying.
CSourceStream::CSourceStream(const TCHAR* pObjectName, HRESULT* phr, CSource* pms, LPCWSTR pName)
    : CAMThread(), CBaseOutputPin(pObjectName, pms, pms->pStateLock(), phr, pName), m_pFilter(pms) {
    HRESULT hr = m_pFilter->AddPin(this);
    if (phr != nullptr && FAILED(hr))
        *phr = hr;
}

CSourceStream::~CSourceStream() {
    m_pFilter->RemovePin(this);
}

STDMETHODIMP CSourceStream::QueryId(LPWSTR* Id) {
    CheckPointer(Id, E_POINTER);
    *Id = nullptr;
    // FindPinNumber gives -1 for a pin that is not in the array, which becomes 0 here and is
    // refused.
    int i = 1 + m_pFilter->FindPinNumber(this);
    if (i < 1)
        return VFW_E_NOT_FOUND;
    *Id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof(WCHAR) * 12));
    if (*Id == nullptr)
        return E_OUTOFMEMORY;
    // Digits come out lowest first and are reversed when copied: 10 yields '0', '1' and is written
    // as "10". An int has at most ten digits, so twelve characters leave room for the terminator.
    WCHAR digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<WCHAR>(L'0' + i % 10);
        i /= 10;
    } while (i != 0);
    for (int k = 0; k < n; k++) (*Id)[k] = digits[n - 1 - k];
    (*Id)[n] = L'\0';
    return S_OK;
}

HRESULT CSourceStream::Active() {
    CAutoLock lock(m_pFilter->pStateLock());
    // Already paused or running: the thread exists, and a second Create must not be tried.
    if (m_pFilter->IsActive())
        return S_FALSE;
    if (!IsConnected())
        return NOERROR;
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;
    if (!Create())
        return E_FAIL;
    // Init must be the first command, since ThreadProc answers others with E_UNEXPECTED until it
    // arrives. Pause then starts the buffer loop, so samples are produced before the filter runs.
    hr = Init();
    if (FAILED(hr))
        return hr;
    return Pause();
}

HRESULT CSourceStream::Inactive() {
    CAutoLock lock(m_pFilter->pStateLock());
    if (!IsConnected())
        return NOERROR;
    // Decommit first: the thread may be waiting for one of our own buffers.
    HRESULT hr = CBaseOutputPin::Inactive();
    if (FAILED(hr))
        return hr;
    if (ThreadExists()) {
        // Stop has to precede Exit: the buffer loop ends on a stop command but answers an exit
        // with E_UNEXPECTED and carries on.
        hr = Stop();
        if (FAILED(hr))
            return hr;
        hr = Exit();
        if (FAILED(hr))
            return hr;
        Close();
    }
    return NOERROR;
}

// Accepts exactly the one type the pin offers, as given by the single-argument GetMediaType.
HRESULT CSourceStream::CheckMediaType(const CMediaType* pMediaType) {
    CheckPointer(pMediaType, E_POINTER);
    CAutoLock lock(m_pFilter->pStateLock());
    CMediaType mt;
    GetMediaType(&mt);
    return mt == *pMediaType ? NOERROR : E_FAIL;
}

HRESULT CSourceStream::GetMediaType(int iPosition, CMediaType* pMediaType) {
    CheckPointer(pMediaType, E_POINTER);
    CAutoLock lock(m_pFilter->pStateLock());
    if (iPosition < 0)
        return E_INVALIDARG;
    // Only position 0 exists. A pin with several types overrides this overload; one with a single
    // type overrides the other, whose default returns E_UNEXPECTED.
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    return GetMediaType(pMediaType);
}

HRESULT CSourceStream::GetMediaType(CMediaType* /*pMediaType*/) {
    return E_UNEXPECTED;
}

// Only looks whether a command is waiting; it stays pending until someone replies. pCom is written
// only if there is one.
BOOL CSourceStream::CheckRequest(Command* pCom) {
    DWORD param = 0;
    BOOL pending = CAMThread::CheckRequest(&param);
    if (pending && pCom != nullptr)
        *pCom = static_cast<Command>(param);
    return pending;
}

DWORD CSourceStream::ThreadProc() {
    Command com;
    do {
        com = GetRequest();
        if (com != CMD_INIT)
            Reply(static_cast<DWORD>(E_UNEXPECTED));
    } while (com != CMD_INIT);

    HRESULT hr = OnThreadCreate();
    if (FAILED(hr)) {
        // OnThreadDestroy runs even after a failed OnThreadCreate, so it must cope with partial
        // setup. The reply carries the failure back to Init's caller.
        OnThreadDestroy();
        Reply(static_cast<DWORD>(hr));
        return 1;
    }
    Reply(NOERROR);

    do {
        com = GetRequest();
        switch (com) {
            case CMD_EXIT:
            case CMD_STOP:
                Reply(NOERROR);
                break;
            case CMD_RUN:
            case CMD_PAUSE:
                // The reply goes out before the loop, which may run for the whole stream;
                // otherwise the sender would wait that long.
                Reply(NOERROR);
                DoBufferProcessingLoop();
                break;
            default:
                Reply(static_cast<DWORD>(E_NOTIMPL));
                break;
        }
    } while (com != CMD_EXIT);

    OnThreadDestroy();
    return 0;
}

HRESULT CSourceStream::DoBufferProcessingLoop() {
    OnThreadStartPlay();
    Command com = CMD_STOP;
    do {
        while (!CheckRequest(&com)) {
            IMediaSample* pSample = nullptr;
            HRESULT hr = GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
            // No buffer, as after a decommit: the short sleep avoids spinning until the expected
            // command arrives.
            if (FAILED(hr) || pSample == nullptr) {
                Sleep(1);
                continue;
            }
            // S_OK means a filled sample, S_FALSE the end of the stream, and other results an
            // error. Each branch releases the sample once.
            hr = FillBuffer(pSample);
            if (hr == S_OK) {
                hr = Deliver(pSample);
                pSample->Release();
                // Downstream refused or is flushing/stopping: wait for the next command.
                if (hr != S_OK)
                    return S_OK;
            } else if (hr == S_FALSE) {
                pSample->Release();
                DeliverEndOfStream();
                return S_OK;
            } else {
                pSample->Release();
                // Downstream gets its end of stream even on an error, so it does not wait for more
                // data; the event then tells the graph to abort.
                DeliverEndOfStream();
                m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
                return hr;
            }
        }
        // Every command is answered; a stop is answered by ThreadProc after the loop.
        if (com == CMD_RUN || com == CMD_PAUSE)
            Reply(NOERROR);
        else if (com != CMD_STOP)
            Reply(static_cast<DWORD>(E_UNEXPECTED));
    } while (com != CMD_STOP);
    return S_FALSE;
}
