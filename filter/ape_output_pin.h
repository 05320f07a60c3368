// ApeOutputPin, the output pin "PCM Out" of both filters: it owns the decoder of the open
// file (a decoder of the public interface) and offers its audio as PCM. The filters differ
// only in how the file's bytes are reached: by name (OpenFile) or through a stream reader
// (OpenReader). Opening the file is here (ape_output_pin.cpp); streaming is in
// ape_output_pin_stream.cpp and seeking in ape_output_pin_seeking.cpp.
// The pin has two CUnknown bases (pin and seeking part): qualify m_pLock, m_cRef, GetOwner.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filter/async_reader_input.h"
#include "platform/com/tag_table.h"
#include "platform/dshow/source_seeking.h"
#include "platform/dshow/source_stream.h"
#include "quillfen/ape.h"

namespace apefilter {

class ApeOutputPin : public CSourceStream, public CSourceSeeking {
public:
    ApeOutputPin(HRESULT* phr, CSource* pFilter, LPCWSTR pPinName);
    ~ApeOutputPin() override;

    // IMediaSeeking with the seeking part, the rest from the pin base.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Opens the file `pFileName` (an APE file, or a link file and the range of its image) and
    // builds the offered media type. S_FALSE, changing nothing, when a file is already open;
    // E_FAIL when it cannot open.
    HRESULT OpenFile(LPCWSTR pFileName);
    // The same for the APE file that `pReader` reads (never a link file, whose audio another
    // file holds).
    HRESULT OpenReader(IAsyncReader* pReader);
    // Drops the open file, with its type, its duration and the seeking values, so that
    // another may be opened; only while the filter is stopped and the pin unconnected.
    void CloseFile();
    bool IsFileOpen();
    // The text of `mapping` in the open file's tag (the tag of a link file itself, for a
    // link file), by the tag table's rules; false when there is none.
    bool TagText(const TagMapping& mapping, std::wstring* text);
    // The earliest stream time whose seek starts streaming exactly at `block` (of the
    // decoder's range), by the pin's own mapping of times to blocks; -1 when no file is open.
    REFERENCE_TIME TimeOfFirstBlock(std::uint32_t block);
    // The block that streaming delivers next.
    std::uint32_t NextBlock();

    // The offered type; read it under the filter's state lock, which guards it.
    const CMediaType& OfferedMediaType() const { return m_mediaType; }

    // Connection and streaming (ape_output_pin_stream.cpp).
    using CSourceStream::GetMediaType;
    HRESULT GetMediaType(CMediaType* pMediaType) override;
    HRESULT CheckMediaType(const CMediaType* pMediaType) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
    // Fills a sample; a frame that failed its check is reported once (EC_APE_DAMAGED_FRAME).
    HRESULT FillBuffer(IMediaSample* pSample) override;
    HRESULT OnThreadStartPlay() override;

protected:
    // Seeking hooks (ape_output_pin_seeking.cpp).
    HRESULT ChangeStart() override;
    HRESULT ChangeStop() override;
    HRESULT ChangeRate() override;
    // Flushes downstream and stops the streaming thread, when it exists, runs `whileStopped`
    // (if given), then ends the flush and runs the thread again.
    void RestartStreaming(const std::function<void()>& whileStopped = nullptr);
    // The block that a stream time falls on, by the file's proportions: 0 for times at or
    // below 0 or an unknown duration, at most m_totalBlocks.
    std::uint32_t BlockAtTime(REFERENCE_TIME time, REFERENCE_TIME duration) const;
    // Decodes up to `wanted` blocks at m_blockPosition (under m_decoderLock), adding the
    // index of each frame that failed and was not reported yet to *failedFrames.
    std::uint32_t DecodeIntoSample(BYTE* pData, std::uint32_t wanted,
                                   std::vector<std::int64_t>* failedFrames);
    // The blocks from block `position` of the range to the end of its frame, or of the
    // range when that comes first.
    std::int64_t BlocksToFrameEnd(std::int64_t position) const;

    struct DecoderClose {
        void operator()(qape_decoder* decoder) const { qape_close(decoder); }
    };
    using Decoder = std::unique_ptr<qape_decoder, DecoderClose>;
    // Builds the media type of `decoder` (which reads from `input`, when given) and makes
    // them the pin's.
    HRESULT Adopt(Decoder decoder, std::unique_ptr<AsyncReaderInput> input);

    // The stream reader's input of the parser's decoder; declared before the decoder, so
    // that it outlives it.
    std::unique_ptr<AsyncReaderInput> m_pInput;
    Decoder m_pDecoder;      // null until a file is open
    CMediaType m_mediaType;  // the one type offered; empty until opened (the state lock's)
    std::uint32_t m_bytesPerBlock = 0;  // (bits >> 3) × channels
    std::uint32_t m_totalBlocks = 0;    // blocks of the decoder's range
    std::int32_t m_sampleRate = 0;
    std::uint32_t m_blockPosition = 0;  // next block FillBuffer decodes
    // Where the frames lie: the range's first block in the file and the blocks of a frame.
    std::int64_t m_rangeStart = 0;
    std::int64_t m_blocksPerFrame = 1;
    std::int64_t m_reportedFrame = -1;  // the damaged frame last reported; -1 after a seek
    bool m_discontinuity = false;       // mark the next sample as a discontinuity
    // Copies of the seeking values for the streaming thread, guarded by m_decoderLock: the
    // segment's start (time stamps count from it) and the first block past the stop.
    REFERENCE_TIME m_segmentStart = 0;
    std::uint32_t m_stopBlock = UINT32_MAX;
    CCritSec m_seekingLock;  // the seeking base's m_pLock
    CCritSec m_decoderLock;  // guards m_pDecoder, m_blockPosition and the fields beside them
};

}  // namespace apefilter
