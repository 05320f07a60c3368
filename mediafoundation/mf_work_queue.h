// MfWorkQueue: a work queue of the media source's own, on which the file is opened, read and
// decoded, so that none of it blocks the platform's standard queue, which every component of a
// pipeline shares and from which short callbacks are expected. The queue itself is the
// platform's (mf_runtime.h); this holds it and gives it up once.
#pragma once

#include "mediafoundation/mf_declarations.h"

namespace apemf {

class MfWorkQueue {
public:
    MfWorkQueue() = default;
    ~MfWorkQueue() { Release(); }
    MfWorkQueue(MfWorkQueue&& other) noexcept;
    MfWorkQueue& operator=(MfWorkQueue&& other) noexcept;
    MfWorkQueue(const MfWorkQueue&) = delete;
    MfWorkQueue& operator=(const MfWorkQueue&) = delete;

    // Allocates the queue (a holder that has one gives it up first).
    HRESULT Allocate();
    // The queue's identifier, for MFPutWorkItem; it stays the same after the queue is given
    // up, and putting work there then fails.
    DWORD Id() const { return queueId; }
    // Called first by every work item on the queue: marks the calling thread as one of the
    // queue's own.
    void EnterWork() const;
    // Gives the queue up (once; later calls do nothing). A queue given up on one of its own
    // threads would wait there for its own work to end, so from such a thread (the opening's
    // work item, which keeps the queue when the file is refused; the source's last reference,
    // which can go when its work item ends) the unlocking is handed to the multithreaded
    // platform queue.
    void Release();

private:
    DWORD queueId = 0;
    bool held = false;
};

}  // namespace apemf
