// The source's own work queue: while every thread of the platform's standard queue is taken by
// work that waits, our handler still opens a file and the source still plays it to its end,
// since opening, reading and decoding all run on the source's serial queue; and a source that
// is let go without Shutdown, or one that is refused, gives its queue up without hanging.
#include <atomic>
#include <climits>
#include <memory>
#include <vector>

#include "mf_support.h"

namespace {

using mftest::ComPtr;

class WorkQueueTest : public mftest::MfTest {};

// Work items on the standard queue that each wait until Release() (or, bounded, until well
// after every wait of the test has given up), so that nothing else runs there meanwhile.
class StandardQueueHold {
public:
    explicit StandardQueueHold(int items)
        : m_release(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          m_ended(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        for (int i = 0; i < items; i++) {
            auto* item = new Item(this);
            if (SUCCEEDED(MFPutWorkItem(MFASYNC_CALLBACK_QUEUE_STANDARD, item, nullptr)))
                ++m_pending;
            item->Release();
        }
        m_put = m_pending.load();
    }
    ~StandardQueueHold() {
        Release();
        CloseHandle(m_release);
        CloseHandle(m_ended);
    }
    int Put() const { return m_put; }
    // Lets the items go and waits for the last to end; true when none gave up on its own.
    bool Release() {
        SetEvent(m_release);
        if (m_pending.load() > 0)
            WaitForSingleObject(m_ended, mftest::kTimeoutMs);
        return m_pending.load() == 0 && !m_gaveUp.load();
    }

private:
    class Item : public testcom::SingleInterface<IMFAsyncCallback> {
    public:
        explicit Item(StandardQueueHold* hold) : m_hold(hold) {}
        STDMETHODIMP GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
        STDMETHODIMP Invoke(IMFAsyncResult*) override {
            if (WaitForSingleObject(m_hold->m_release, 2 * mftest::kTimeoutMs) != WAIT_OBJECT_0)
                m_hold->m_gaveUp = true;
            if (--m_hold->m_pending == 0)
                SetEvent(m_hold->m_ended);
            return S_OK;
        }

    private:
        StandardQueueHold* const m_hold;
    };

    const HANDLE m_release;
    const HANDLE m_ended;
    std::atomic<int> m_pending{0};
    std::atomic<bool> m_gaveUp{false};
    int m_put = 0;
};

// Far more items than the standard queue has threads, on Windows as under Wine.
constexpr int kHoldItems = 256;

TEST_F(WorkQueueTest, OpensAndPlaysWhileTheStandardQueueIsHeld) {
    const graphtest::WriterFormat format = {2, 16, 44100, 0.5, 3990, 2000};
    const std::vector<std::uint8_t> bytes = graphtest::WriterBytes(format);
    ASSERT_FALSE(bytes.empty());
    const graphtest::Reference ref =
        graphtest::DecodeReference(graphtest::WriteTempFile("held.ape", bytes));
    ASSERT_TRUE(ref.ok && ref.intact);
    ComPtr<IMFByteStream> stream;
    ASSERT_EQ(S_OK, mftest::MemoryByteStream(bytes, std::make_shared<volatile LONGLONG>(LLONG_MAX),
                                             &stream));

    StandardQueueHold hold(kHoldItems);
    ASSERT_EQ(kHoldItems, hold.Put());
    // The test's own callback comes on the multithreaded queue: the standard one is taken.
    ComPtr<IMFMediaSource> source;
    ASSERT_EQ(S_OK, mftest::SourceFromHandler(stream.Get(), L"held.ape", &source,
                                              MFASYNC_CALLBACK_QUEUE_MULTITHREADED));
    mftest::SourceDriver driver(source.Get());
    ASSERT_EQ(S_OK, driver.Start(0));
    ASSERT_TRUE(driver.Pull());
    EXPECT_TRUE(driver.ended);
    std::vector<std::uint8_t> played;
    for (const mftest::Sample& s : driver.samples)
        played.insert(played.end(), s.bytes.begin(), s.bytes.end());
    EXPECT_TRUE(played == ref.pcm);
    EXPECT_EQ(S_OK, source->Shutdown());
    // Everything above was done while the standard queue was still held.
    EXPECT_TRUE(hold.Release());
}

// A source shut down with a request still being served, one shut down after its end, and a
// file the handler refuses (its queue is given up by the opening's own work item): each
// queue is given up, and the platform shuts down after them (the fixture's tear-down waits
// for every object of the module to go).
TEST_F(WorkQueueTest, EveryWayOfEndingGivesTheQueueUp) {
    const graphtest::WriterFormat format = {2, 16, 44100, 0.5, 3990, 2000};
    const std::vector<std::uint8_t> bytes = graphtest::WriterBytes(format);
    ASSERT_FALSE(bytes.empty());
    for (const bool toTheEnd : {false, true}) {
        SCOPED_TRACE(toTheEnd ? "shut down after the end" : "shut down while serving");
        ComPtr<IMFByteStream> stream;
        ASSERT_EQ(S_OK, mftest::MemoryByteStream(
                            bytes, std::make_shared<volatile LONGLONG>(LLONG_MAX), &stream));
        ComPtr<IMFMediaSource> source;
        ASSERT_EQ(S_OK, mftest::SourceFromHandler(stream.Get(), L"ways.ape", &source));
        mftest::SourceDriver driver(source.Get());
        ASSERT_EQ(S_OK, driver.Start(0));
        ASSERT_TRUE(toTheEnd ? driver.Pull() : driver.Pull(2));
        EXPECT_EQ(toTheEnd, driver.ended);
        if (!toTheEnd) {
            ASSERT_TRUE(driver.stream);
            EXPECT_EQ(S_OK, driver.stream->RequestSample(nullptr));
        }
        EXPECT_EQ(S_OK, source->Shutdown());
    }
    const std::vector<std::uint8_t> text = {'n', 'o', 't', ' ', 'A', 'P', 'E'};
    ComPtr<IMFByteStream> stream;
    ASSERT_EQ(S_OK, mftest::MemoryByteStream(text, std::make_shared<volatile LONGLONG>(LLONG_MAX),
                                             &stream));
    ComPtr<IMFMediaSource> refused;
    EXPECT_EQ(MF_E_UNSUPPORTED_BYTESTREAM_TYPE,
              mftest::SourceFromHandler(stream.Get(), L"text.ape", &refused));
}

}  // namespace
