// The frame-parallel walk. Frames are independent: everything a frame's decoding needs
// restarts at its first block, and its first bit is found through the seek table. The one
// thing a one-thread walk does differently is to start a frame where the previous one ended,
// when that frame passed its check; a seek table that disagrees with the stream then makes
// the frame fail here and pass there. So a frame that fails is decoded again, together with
// the frame before it, by one decoder in one pass, exactly as a one-thread walk would.
#include "tools/apedec/parallel_walk.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/apedec/tool_common.h"

namespace apedec {

namespace {

// The output bytes held by all frames in flight together, at most.
constexpr std::int64_t kWindowBytes = 64LL << 20;

struct Piece {
    std::vector<unsigned char> bytes;
    qape_frame frame{};
    qape_error code = QAPE_OK;
};

// One frame of the range: its blocks, counted from the start of the range.
struct Task {
    std::int32_t frame = 0;
    std::int64_t first = 0;
    std::int64_t blocks = 0;
    std::vector<Piece> pieces;
    bool done = false;
};

// Decodes `task`'s blocks with `decoder`, which is positioned at its first block.
void DecodePieces(qape_decoder* decoder, Task& task, std::int64_t blockAlign) {
    task.pieces.clear();
    for (std::int64_t done = 0; done < task.blocks;) {
        Piece piece;
        const std::int64_t want = std::min(task.blocks - done, kPieceBlocks);
        piece.bytes.resize(static_cast<std::size_t>(want * blockAlign));
        piece.code =
            qape_decode_frame(decoder, piece.bytes.data(), piece.bytes.size(), &piece.frame);
        piece.bytes.resize(static_cast<std::size_t>(std::max(piece.frame.blocks, 0)) *
                           static_cast<std::size_t>(blockAlign));
        const bool stop = piece.frame.blocks <= 0;
        done += std::max(piece.frame.blocks, 0);
        task.pieces.push_back(std::move(piece));
        if (stop)
            break;
    }
}

bool Failed(const Task& task) {
    for (const Piece& p : task.pieces)
        if (p.code != QAPE_OK || p.frame.blocks <= 0)
            return true;
    return task.pieces.empty() && task.blocks > 0;
}

// A piece that says why the task could not be decoded at all.
Piece Refusal(const Task& task, qape_error code) {
    Piece piece;
    piece.frame = qape_frame{};
    piece.frame.index = task.frame;
    piece.frame.first_block = task.first;
    piece.code = code;
    return piece;
}

class Walk {
public:
    Walk(const DecoderOpener& opener, std::int64_t align, std::vector<Task>& taskList,
         std::int32_t frameWindow)
        : open(opener), blockAlign(align), tasks(taskList), window(frameWindow) {}

    // Runs `threads` workers, the first on `first` (an open decoder); the calling thread
    // hands the finished frames to `consume` in order.
    // False, with nothing consumed and `first` untouched, when no thread could be started.
    template <typename Consume>
    bool run(qape_decoder* first, std::int32_t threads, Consume consume) {
        std::thread own;
        std::vector<std::thread> workers;
        try {
            own = std::thread([this, first] { work(first); });
        } catch (...) {
            return false;
        }
        for (std::int32_t i = 1; i < threads; ++i) {
            try {
                workers.emplace_back([this] { work(nullptr); });
            } catch (...) {
                break;  // fewer threads, the same result
            }
        }
        for (std::size_t next = 0; next < tasks.size(); ++next) {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return tasks[next].done; });
            lock.unlock();
            const bool more = consume(tasks[next]);
            lock.lock();
            tasks[next].pieces.clear();
            tasks[next].pieces.shrink_to_fit();
            consumed = next + 1;
            if (!more)
                stop = true;
            changed.notify_all();
            if (!more)
                break;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        changed.notify_all();
        own.join();
        for (auto& w : workers) w.join();
        return true;
    }

private:
    void work(qape_decoder* given) {
        DecoderPtr owned;
        qape_decoder* decoder = given;
        for (;;) {
            std::size_t index;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Only a window of frames may be decoded ahead of the one being written.
                changed.wait(lock, [&] {
                    return stop || nextTask >= tasks.size() ||
                           nextTask < consumed + static_cast<std::size_t>(window);
                });
                if (stop || nextTask >= tasks.size())
                    return;
                index = nextTask++;
            }
            if (decoder == nullptr) {
                owned = open();
                decoder = owned.get();
            }
            Task& task = tasks[index];
            decodeTask(decoder, index, task);
            {
                std::lock_guard<std::mutex> lock(mutex);
                task.done = true;
            }
            changed.notify_all();
        }
    }

    void decodeTask(qape_decoder* decoder, std::size_t index, Task& task) {
        if (decoder == nullptr) {
            task.pieces.push_back(Refusal(task, QAPE_ERROR_MEMORY));
            return;
        }
        const qape_error sought = qape_seek(decoder, task.first);
        if (sought != QAPE_OK) {
            task.pieces.push_back(Refusal(task, sought));
            return;
        }
        DecodePieces(decoder, task, blockAlign);
        if (!Failed(task) || index == 0)
            return;
        // As one thread would: the previous frame first, then this one where it ended.
        const Task& before = tasks[index - 1];
        if (qape_seek(decoder, before.first) != QAPE_OK)
            return;
        Task scratch = Task{before.frame, before.first, before.blocks, {}, false};
        DecodePieces(decoder, scratch, blockAlign);
        if (Failed(scratch))
            return;  // the one-thread walk then finds this frame through the seek table too
        DecodePieces(decoder, task, blockAlign);
    }

    const DecoderOpener& open;
    const std::int64_t blockAlign;
    std::vector<Task>& tasks;
    const std::int32_t window;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t nextTask = 0;
    std::size_t consumed = 0;
    bool stop = false;
};

}  // namespace

std::int32_t DefaultThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<std::int32_t>(std::min<unsigned>(n, kMaxThreads));
}

bool ParseThreads(const char* text, std::int32_t* threads) {
    std::int32_t value = 0;
    if (text == nullptr || *text == 0)
        return false;
    for (const char* p = text; *p != 0; ++p) {
        if (*p < '0' || *p > '9' || value > kMaxThreads)
            return false;
        value = value * 10 + (*p - '0');
    }
    if (value < 1 || value > kMaxThreads)
        return false;
    *threads = value;
    return true;
}

WalkResult DecodeRangeParallel(qape_decoder* decoder, const DecoderOpener& open,
                               std::int32_t threads, const PcmSink& sink,
                               const Progress& progress) {
    qape_format format{};
    qape_facts facts{};
    if (qape_get_format(decoder, &format) != QAPE_OK || qape_get_facts(decoder, &facts) != QAPE_OK)
        return DecodeRange(decoder, sink, progress);
    const std::int64_t total = std::max<std::int64_t>(facts.total_blocks, 0);
    const std::int64_t blockAlign = format.block_align;
    const std::int64_t perFrame = facts.blocks_per_frame;
    const std::int64_t rangeStart = facts.first_block;
    // Files of the legacy format (below 3930) are decoded on one thread: their decoder
    // holds whole frames of its own and reports frames without audio differently after a
    // seek than when it reaches them in turn.
    if (threads <= 1 || facts.version < 3930 || perFrame <= 0 || total <= perFrame ||
        blockAlign <= 0 || blockAlign > 64)
        return DecodeRange(decoder, sink, progress);

    // The frames of the range, the first and the last possibly cut by it.
    std::vector<Task> tasks;
    for (std::int64_t done = 0; done < total;) {
        const std::int64_t absolute = rangeStart + done;
        const std::int64_t frame = absolute / perFrame;
        const std::int64_t end = std::min((frame + 1) * perFrame, rangeStart + total);
        tasks.push_back(Task{static_cast<std::int32_t>(frame), done, end - absolute, {}, false});
        done = end - rangeStart;
    }
    // A window of two frames per thread keeps every thread busy while frames are written
    // out; it must fit the memory bound, or the walk runs on one thread.
    const std::int64_t frameBytes = perFrame * blockAlign;
    const std::int64_t window = std::min<std::int64_t>(2LL * threads, kWindowBytes / frameBytes);
    if (window < 2)
        return DecodeRange(decoder, sink, progress);
    threads = static_cast<std::int32_t>(
        std::min<std::int64_t>({threads, window, static_cast<std::int64_t>(tasks.size())}));

    WalkResult result;
    Walk walk(open, blockAlign, tasks, static_cast<std::int32_t>(window));
    const bool ran = walk.run(decoder, threads, [&](const Task& task) {
        for (const Piece& piece : task.pieces) {
            if (!AddPiece(result, piece.frame, piece.code))
                return false;
            if (!sink(piece.bytes.data(), piece.bytes.size())) {
                result.sinkFailed = true;
                return false;
            }
            if (progress)
                progress(result.blocks, total);
        }
        return true;
    });
    if (!ran)
        return DecodeRange(decoder, sink, progress);
    CountFailures(result);
    return result;
}

}  // namespace apedec
