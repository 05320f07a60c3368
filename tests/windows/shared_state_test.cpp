// The filter's shared state read on one thread while another changes it, as a player's user
// interface thread and its graph thread do: every value read is one that was written whole
// (64-bit positions are two stores on 32-bit Windows), and a file name read while Load
// replaces it is one of the names, never a mix or freed memory.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "test_support.h"

namespace {

using testsupport::ComPtr;

class SharedStateTest : public testsupport::ModuleTest {};

// What a run of reads met: how many reads, how many of them were bad, and how many changes
// the other thread made meanwhile.
struct Rounds {
    int reads = 0;
    int bad = 0;
    unsigned changes = 0;
};

// Runs `change` on a second thread while `read` runs `rounds` times, from the writer's first
// change on; a time limit ends a run on a machine too slow for it, which the tests then fail
// by the minimum number of rounds they require.
template <typename Change, typename Read>
Rounds ReadWhileChanging(Change change, Read read, int rounds) {
    std::atomic<bool> stop{false};
    std::atomic<unsigned> changes{0};
    std::thread writer([&] {
        for (unsigned i = 0; !stop.load(std::memory_order_relaxed); i++) {
            change(i);
            changes.store(i + 1, std::memory_order_relaxed);
        }
    });
    Rounds result;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (changes.load() == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    for (; result.reads < rounds && std::chrono::steady_clock::now() < limit; result.reads++)
        if (!read())
            result.bad++;
    result.changes = changes.load();
    stop = true;
    writer.join();
    return result;
}

// No bad read, and enough reads that met enough changes for a torn value to have shown.
void ExpectReadWhole(const Rounds& rounds, int minimumReads, unsigned minimumChanges) {
    EXPECT_EQ(0, rounds.bad);
    EXPECT_GE(rounds.reads, minimumReads);
    EXPECT_GE(rounds.changes, minimumChanges);
}

TEST_F(SharedStateTest, PositionsAreReadWhole) {
    // No file: SetPositions stores the values and returns at once.
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, testsupport::CreateFilterFromModule(&filter));
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(S_OK, testsupport::OutputPin(filter.Get()).As(IID_IMediaSeeking, &seeking));
    // Two values whose halves both differ: a torn read is neither of them.
    const LONGLONG a = 0x00000000FFFFFFFFLL;
    const LONGLONG b = 0x0000000100000000LL;
    auto change = [&](unsigned i) {
        LONGLONG start = (i & 1) != 0 ? a : b;
        LONGLONG stop = (i & 1) != 0 ? b : a;
        seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                              AM_SEEKING_AbsolutePositioning);
    };
    auto read = [&] {
        LONGLONG start = 0;
        LONGLONG stop = 0;
        seeking->GetPositions(&start, &stop);
        return (start == a || start == b) && (stop == a || stop == b);
    };
    LONGLONG first = a;
    LONGLONG last = b;
    ASSERT_EQ(S_FALSE, seeking->SetPositions(&first, AM_SEEKING_AbsolutePositioning, &last,
                                             AM_SEEKING_AbsolutePositioning));
    ExpectReadWhole(ReadWhileChanging(change, read, 500000), 500000, 10000);
}

TEST_F(SharedStateTest, FileNameIsReadWholeWhileLoadReplacesIt) {
    // Names of a type the factory refuses: every Load fails, and stores its name.
    const std::wstring names[2] = {L"Z:\\short.xyz",
                                   L"Z:\\a\\much\\longer\\name\\of\\another\\file.xyz"};
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, testsupport::CreateFilterFromModule(&filter));
    ComPtr<IFileSourceFilter> source;
    ASSERT_EQ(S_OK, filter.As(IID_IFileSourceFilter, &source));
    ASSERT_EQ(E_FAIL, source->Load(names[0].c_str(), nullptr));
    auto change = [&](unsigned i) { source->Load(names[i & 1].c_str(), nullptr); };
    auto read = [&] {
        LPOLESTR name = nullptr;
        if (source->GetCurFile(&name, nullptr) != S_OK || name == nullptr)
            return false;
        const bool whole = names[0] == name || names[1] == name;
        CoTaskMemFree(name);
        return whole;
    };
    ExpectReadWhole(ReadWhileChanging(change, read, 200000), 200000, 5000);
}

}  // namespace
