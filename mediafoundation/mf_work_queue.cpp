// MfWorkQueue: the allocation through the runtime binding, and the release: at once, or from one
// of the queue's own threads handed to a work item of the multithreaded platform queue that
// only unlocks the queue and goes.
#include "mediafoundation/mf_work_queue.h"

#include <new>
#include <utility>

#include "mediafoundation/mf_async_callback.h"
#include "mediafoundation/mf_runtime.h"

namespace apemf {

namespace {

// The queue whose work the calling thread has run (0: none). A thread of a queue of our own
// serves that queue alone for its life.
thread_local DWORD t_ownQueue = 0;

// Unlocks one queue when it runs, then deletes itself (the platform holds it until then).
class QueueUnlock final : public OwnedAsyncCallback {
public:
    explicit QueueUnlock(DWORD queue) : workQueue(queue) {}

    STDMETHODIMP Invoke(IMFAsyncResult* /*pAsyncResult*/) override {
        mf::UnlockWorkQueue(workQueue);
        return S_OK;
    }

private:
    ~QueueUnlock() override = default;

    const DWORD workQueue;
};

}  // namespace

MfWorkQueue::MfWorkQueue(MfWorkQueue&& other) noexcept
    : queueId(other.queueId), held(std::exchange(other.held, false)) {}

MfWorkQueue& MfWorkQueue::operator=(MfWorkQueue&& other) noexcept {
    if (this != &other) {
        Release();
        queueId = other.queueId;
        held = std::exchange(other.held, false);
    }
    return *this;
}

HRESULT MfWorkQueue::Allocate() {
    Release();
    DWORD id = 0;
    // A private queue rather than a serial one over the multithreaded platform queue: Wine's
    // serial queues keep a reference to every callback they ran, which would keep the source
    // alive for good. The source's operations never overlap either way (its work item runs
    // them one after another).
    const HRESULT hr = mf::AllocateWorkQueue(&id);
    if (SUCCEEDED(hr)) {
        queueId = id;
        held = true;
    }
    return hr;
}

void MfWorkQueue::EnterWork() const {
    t_ownQueue = queueId;
}

void MfWorkQueue::Release() {
    if (!held)
        return;
    held = false;
    if (t_ownQueue != queueId) {
        mf::UnlockWorkQueue(queueId);
        return;
    }
    auto* unlock = new (std::nothrow) QueueUnlock(queueId);
    const bool handed =
        unlock != nullptr &&
        SUCCEEDED(mf::PutWorkItem(MFASYNC_CALLBACK_QUEUE_MULTITHREADED, unlock, nullptr));
    if (unlock != nullptr)
        unlock->Release();
    if (!handed)
        mf::UnlockWorkQueue(queueId);
}

}  // namespace apemf
