// ApeOutputPin's connection and streaming: the one PCM type it offers, the buffers it asks
// for, and filling each sample with whole blocks stamped from the block position, telling
// the graph of each damaged frame. The loop that calls FillBuffer is the CSourceStream
// base's; seeking is ape_output_pin_seeking.cpp.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "filter/ape_output_pin.h"
#include "quillfen/ape_events.h"

namespace apefilter {

namespace {

constexpr double kUnitsPerSecond = 10000000.0;  // stream times count 100 ns units

// Time of a block from the start of the file, truncated to whole units.
REFERENCE_TIME BlockTime(std::uint64_t block, std::int32_t sampleRate) {
    if (sampleRate <= 0)
        return 0;
    return static_cast<REFERENCE_TIME>(static_cast<double>(block) *
                                       (kUnitsPerSecond / static_cast<double>(sampleRate)));
}

}  // namespace

// --- negotiation ---

HRESULT ApeOutputPin::GetMediaType(CMediaType* pMediaType) {
    CheckPointer(pMediaType, E_POINTER);
    HRESULT hr = pMediaType->Set(m_mediaType);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT ApeOutputPin::CheckMediaType(const CMediaType* pMediaType) {
    CheckPointer(pMediaType, E_POINTER);
    if (m_pDecoder == nullptr)
        return E_FAIL;
    return *pMediaType == m_mediaType ? S_OK : E_FAIL;
}

HRESULT ApeOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) {
    CheckPointer(pAlloc, E_POINTER);
    CheckPointer(pRequest, E_POINTER);
    if (m_pDecoder == nullptr || m_mediaType.Format() == nullptr ||
        m_mediaType.FormatLength() < sizeof(WAVEFORMATEX))
        return E_FAIL;
    const auto* pFormat = reinterpret_cast<const WAVEFORMATEX*>(m_mediaType.Format());

    // Buffers of 4096 blocks' worth of one byte per channel, enough of them for about one
    // second of audio.
    const std::uint32_t bufferBytes = static_cast<std::uint32_t>(pFormat->nChannels) * 4096u;
    if (bufferBytes == 0)
        return E_FAIL;
    std::uint32_t buffers = static_cast<std::uint32_t>(pFormat->wBitsPerSample) *
                            pFormat->nSamplesPerSec * pFormat->nChannels / (bufferBytes * 8u);
    if (buffers < 1)
        buffers = 1;
    pRequest->cbBuffer = static_cast<long>(bufferBytes);
    pRequest->cBuffers = static_cast<long>(buffers);

    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = pAlloc->SetProperties(pRequest, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < pRequest->cbBuffer ? E_FAIL : S_OK;
}

// --- streaming thread ---

HRESULT ApeOutputPin::OnThreadStartPlay() {
    // The seeking values are read under their own lock and handed to FillBuffer under the
    // decoder lock; the two are never held together.
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    REFERENCE_TIME duration = 0;
    double rate = 1.0;
    {
        CAutoLock lock(&m_seekingLock);
        start = m_rtStart;
        stop = m_rtStop;
        duration = m_rtDuration;
        rate = m_dRateSeeking;
    }
    // A stop at or past the end lets the stream run to the end of the decoder's range.
    const std::uint32_t stopBlock =
        (duration <= 0 || stop >= duration) ? UINT32_MAX : BlockAtTime(stop, duration);
    {
        CAutoLock lock(&m_decoderLock);
        m_segmentStart = start;
        m_stopBlock = stopBlock;
        m_discontinuity = true;
    }
    return DeliverNewSegment(start, stop, rate);
}

std::int64_t ApeOutputPin::BlocksToFrameEnd(std::int64_t position) const {
    if (position >= m_totalBlocks)
        return 0;
    const std::int64_t absolute = m_rangeStart + position;
    const std::int64_t frameEnd = (absolute / m_blocksPerFrame + 1) * m_blocksPerFrame;
    return std::min<std::int64_t>(frameEnd, m_rangeStart + m_totalBlocks) - absolute;
}

std::uint32_t ApeOutputPin::DecodeIntoSample(BYTE* pData, std::uint32_t wanted,
                                             std::vector<std::int64_t>* failedFrames) {
    // Each piece ends at a frame's end, so that a failure (a frame failed its check; its
    // blocks are still delivered, silent from where it could not be decoded) belongs to one
    // frame.
    std::uint32_t done = 0;
    while (done < wanted) {
        const std::int64_t position = std::int64_t{m_blockPosition} + done;
        const std::int64_t asked =
            std::min<std::int64_t>(wanted - done, BlocksToFrameEnd(position));
        qape_frame frame = {};
        const qape_error result =
            qape_decode_frame(m_pDecoder.get(), pData + std::size_t{done} * m_bytesPerBlock,
                              std::size_t{wanted - done} * m_bytesPerBlock, &frame);
        const std::int64_t blocks = std::clamp<std::int64_t>(frame.blocks, 0, asked);
        done += static_cast<std::uint32_t>(blocks);
        if (result == QAPE_ERROR_FRAME && frame.index != m_reportedFrame) {
            m_reportedFrame = frame.index;
            failedFrames->push_back(m_reportedFrame);
        }
        if (blocks < asked || asked <= 0)
            break;  // the decoder has nothing more
    }
    return done;
}

HRESULT ApeOutputPin::FillBuffer(IMediaSample* pSample) {
    CheckPointer(pSample, E_POINTER);
    BYTE* pData = nullptr;
    HRESULT hr = pSample->GetPointer(&pData);
    if (FAILED(hr) || pData == nullptr)
        return S_FALSE;
    const long bufferBytes = pSample->GetSize();

    std::uint32_t blocks = 0;
    std::vector<std::int64_t> failedFrames;  // allocates only when a frame fails
    {
        CAutoLock lock(&m_decoderLock);
        if (m_pDecoder == nullptr || m_bytesPerBlock == 0 || bufferBytes <= 0)
            return S_FALSE;

        std::uint32_t wanted = static_cast<std::uint32_t>(bufferBytes) / m_bytesPerBlock;
        // The stop position ends the stream after the last block before it. A position at or
        // past the file's end has nothing left (the decoder would hand out its last block
        // again).
        const std::uint32_t endBlock = std::min(m_stopBlock, m_totalBlocks);
        if (m_blockPosition >= endBlock)
            wanted = 0;
        else
            wanted = std::min(wanted, endBlock - m_blockPosition);
        // Damaged frames still arrive as blocks.
        blocks = wanted > 0 ? DecodeIntoSample(pData, wanted, &failedFrames) : 0;

        pSample->SetActualDataLength(static_cast<long>(blocks * m_bytesPerBlock));
        pSample->SetDiscontinuity(m_discontinuity ? TRUE : FALSE);
        m_discontinuity = false;

        // The stop time is the time of the block after the sample, so that a sample lasts as
        // long as the blocks it holds and consecutive samples abut.
        REFERENCE_TIME start = BlockTime(m_blockPosition, m_sampleRate) - m_segmentStart;
        REFERENCE_TIME end =
            BlockTime(static_cast<std::uint64_t>(m_blockPosition) + blocks, m_sampleRate) -
            m_segmentStart;
        pSample->SetTime(&start, &end);
        m_blockPosition += blocks;
    }
    // The graph learns of each damaged frame, outside the lock, while the stream goes on.
    for (std::int64_t frame : failedFrames)
        m_pFilter->NotifyEvent(EC_APE_DAMAGED_FRAME, static_cast<LONG_PTR>(frame), 0);
    return blocks == 0 ? S_FALSE : S_OK;
}

}  // namespace apefilter
