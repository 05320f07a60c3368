// CAMThread: the command hand-over between a caller and the worker thread. The send event
// is manual-reset, so a command stays visible to CheckRequest until Reply clears it; the
// completion event wakes the one caller that CallWorker lets through at a time.
#include "platform/dshow/am_thread.h"

CAMThread::CAMThread()
    : m_EventSend(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_EventComplete(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_dwParam(0),
      m_dwReturnVal(0),
      m_hThread(nullptr) {}

CAMThread::~CAMThread() {
    Close();
    if (m_EventSend != nullptr)
        CloseHandle(m_EventSend);
    if (m_EventComplete != nullptr)
        CloseHandle(m_EventComplete);
}

HRESULT CAMThread::CoInitializeHelper() {
    return CoInitializeEx(nullptr, COINIT_MULTITHREADED);
}

DWORD WINAPI CAMThread::InitialThreadProc(LPVOID pv) {
    HRESULT hrCoInit = CoInitializeHelper();
    auto* pThread = static_cast<CAMThread*>(pv);
    DWORD result = pThread->ThreadProc();
    if (SUCCEEDED(hrCoInit))
        CoUninitialize();
    return result;
}

BOOL CAMThread::Create() {
    CAutoLock lock(&m_AccessLock);
    if (ThreadExists() || m_EventSend == nullptr || m_EventComplete == nullptr)
        return FALSE;
    ResetEvent(m_EventSend);
    ResetEvent(m_EventComplete);
    DWORD threadId = 0;
    m_hThread = CreateThread(nullptr, 0, &CAMThread::InitialThreadProc, this, 0, &threadId);
    return m_hThread != nullptr;
}

DWORD CAMThread::CallWorker(DWORD dwParam) {
    CAutoLock lock(&m_AccessLock);
    if (!ThreadExists())
        return static_cast<DWORD>(E_FAIL);
    m_dwParam = dwParam;
    SetEvent(m_EventSend);
    // Wait for the answer, or for the worker to end without giving one.
    HANDLE handles[2] = {m_EventComplete, m_hThread};
    DWORD wait = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (wait != WAIT_OBJECT_0) {
        ResetEvent(m_EventSend);
        return static_cast<DWORD>(E_FAIL);
    }
    return m_dwReturnVal;
}

void CAMThread::Close() {
    HANDLE hThread = InterlockedExchangePointer(&m_hThread, nullptr);
    if (hThread != nullptr) {
        WaitForSingleObject(hThread, INFINITE);
        CloseHandle(hThread);
    }
}

DWORD CAMThread::GetRequest() {
    WaitForSingleObject(m_EventSend, INFINITE);
    return m_dwParam;
}

BOOL CAMThread::CheckRequest(DWORD* pParam) {
    if (WaitForSingleObject(m_EventSend, 0) != WAIT_OBJECT_0)
        return FALSE;
    if (pParam != nullptr)
        *pParam = m_dwParam;
    return TRUE;
}

void CAMThread::Reply(DWORD dw) {
    m_dwReturnVal = dw;
    // Clear the request before waking the caller, or its next command could be cleared.
    ResetEvent(m_EventSend);
    SetEvent(m_EventComplete);
}
