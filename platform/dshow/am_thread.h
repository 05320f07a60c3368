// CAMThread: one worker thread driven by commands. A caller posts a command with CallWorker
// and blocks until the worker answers it with Reply; the worker waits for commands with
// GetRequest or polls with CheckRequest. The worker initialises COM for itself.
#pragma once

#include "platform/com/critical_section.h"

class CAMThread {
public:
    CAMThread();
    virtual ~CAMThread();
    CAMThread(const CAMThread&) = delete;
    CAMThread& operator=(const CAMThread&) = delete;

    // Starts the worker; FALSE if it already runs or cannot be created.
    BOOL Create();
    // Posts a command and waits for the worker's answer; E_FAIL when there is no worker.
    DWORD CallWorker(DWORD dwParam);
    // Waits for the worker to end and forgets it.
    void Close();
    BOOL ThreadExists() const { return m_hThread != nullptr; }

    // The worker's body.
    virtual DWORD ThreadProc() = 0;

    // Worker side: wait for a command / look for one without waiting / answer it. A command
    // stays pending (CheckRequest keeps seeing it) until it is answered.
    DWORD GetRequest();
    BOOL CheckRequest(DWORD* pParam);
    void Reply(DWORD dw);

    // COM for the calling thread (multithreaded apartment).
    static HRESULT CoInitializeHelper();

    CCritSec m_AccessLock;  // serialises callers
    CCritSec m_WorkerLock;  // free for the worker's own use

private:
    static DWORD WINAPI InitialThreadProc(LPVOID pv);

    HANDLE m_EventSend;      // manual reset: a command is pending
    HANDLE m_EventComplete;  // auto reset: the pending command was answered
    DWORD m_dwParam;
    DWORD m_dwReturnVal;
    HANDLE m_hThread;
};
