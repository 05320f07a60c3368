// ApeOutputPin's seeking hooks: a new start becomes a block by the file's proportions and
// moves the decoder; a new start, stop or rate restarts a running stream so that the next
// sample carries it. The IMediaSeeking methods themselves are the CSourceSeeking base's.
#include <algorithm>
#include <cstdint>
#include <functional>

#include "filter/ape_output_pin.h"

namespace apefilter {

std::uint32_t ApeOutputPin::BlockAtTime(REFERENCE_TIME time, REFERENCE_TIME duration) const {
    // Before the start, or with no duration to measure by, the stream begins at block 0.
    if (time <= 0 || duration <= 0)
        return 0;
    const double block = static_cast<double>(time) / static_cast<double>(duration) *
                         static_cast<double>(m_totalBlocks);
    if (block >= static_cast<double>(m_totalBlocks))
        return m_totalBlocks;
    return static_cast<std::uint32_t>(block);
}

REFERENCE_TIME ApeOutputPin::TimeOfFirstBlock(std::uint32_t block) {
    if (!IsFileOpen() || m_totalBlocks == 0)
        return -1;
    REFERENCE_TIME duration = 0;
    {
        CAutoLock lock(&m_seekingLock);
        duration = m_rtDuration;
    }
    if (block == 0 || duration <= 0)
        return 0;
    block = std::min(block, m_totalBlocks);
    // The proportion's time, then the few units that the double arithmetic of BlockAtTime
    // may need on either side.
    REFERENCE_TIME time = static_cast<REFERENCE_TIME>(static_cast<double>(block) /
                                                      static_cast<double>(m_totalBlocks) *
                                                      static_cast<double>(duration));
    while (BlockAtTime(time, duration) < block) ++time;
    while (time > 0 && BlockAtTime(time - 1, duration) >= block) --time;
    return time;
}

std::uint32_t ApeOutputPin::NextBlock() {
    CAutoLock lock(&m_decoderLock);
    return m_blockPosition;
}

HRESULT ApeOutputPin::ChangeStart() {
    if (!IsFileOpen())
        return S_FALSE;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME duration = 0;
    {
        // 64-bit values are not read atomically on 32-bit Windows: read them under the lock.
        CAutoLock lock(&m_seekingLock);
        start = m_rtStart;
        duration = m_rtDuration;
    }
    const std::uint32_t block = BlockAtTime(start, duration);

    // The decoder moves only while no thread fills samples: a sample decoded between the
    // move and the flush would be thrown away downstream, yet advance the position, and the
    // stream would resume past the block asked for.
    RestartStreaming([&] {
        CAutoLock lock(&m_decoderLock);
        // A failed seek leaves the decoder where it can be; streaming stamps from the block.
        // A block at the end has nothing left to play: the decoder stays where it is.
        // (A parser's file may have been closed since the check above.)
        if (m_pDecoder != nullptr && block < m_totalBlocks)
            qape_seek(m_pDecoder.get(), block);
        m_blockPosition = block;
        m_segmentStart = start;
        m_reportedFrame = -1;  // a damaged frame played again is reported again
    });
    return S_OK;
}

HRESULT ApeOutputPin::ChangeStop() {
    // The stop block is worked out when the stream (re)starts.
    RestartStreaming();
    return S_OK;
}

HRESULT ApeOutputPin::ChangeRate() {
    // The output does not depend on the rate; it travels downstream in the new segment.
    RestartStreaming();
    return S_OK;
}

void ApeOutputPin::RestartStreaming(const std::function<void()>& whileStopped) {
    // Flushing first frees a thread that is blocked delivering or waiting for a buffer; what
    // it decoded since the seek is thrown away downstream. No lock is held while the thread is
    // told to stop, since the thread may need the decoder lock to finish its sample.
    const bool streaming = ThreadExists() != FALSE;
    if (streaming) {
        DeliverBeginFlush();
        CallWorker(CMD_STOP);
    }
    if (whileStopped)
        whileStopped();
    if (streaming) {
        DeliverEndFlush();
        CallWorker(CMD_RUN);
    }
}

}  // namespace apefilter
