// ApeOutputPin: construction and destruction, its interfaces, opening the file (the decoder
// comes from the public interface and the offered PCM type from its format) and the texts of
// its tag. Only the headers are read here; decoding starts when the graph runs.
#include "filter/ape_output_pin.h"

#include <cstring>
#include <utility>

#include "platform/com/wide_text.h"

namespace apefilter {

// The seeking part takes the pin's own IUnknown as its owner, so that IMediaSeeking is one
// more interface of the pin: its references are the pin's (and so the filter's), and its
// QueryInterface reaches every interface of the pin. A client that keeps only IMediaSeeking
// keeps the whole filter alive, as COM requires.
ApeOutputPin::ApeOutputPin(HRESULT* phr, CSource* pFilter, LPCWSTR pPinName)
    : CSourceStream(nullptr, phr, pFilter, pPinName),
      CSourceSeeking(nullptr, CSourceStream::GetOwner(), phr, &m_seekingLock) {}

ApeOutputPin::~ApeOutputPin() {
    m_pDecoder.reset();
    m_pInput.reset();
}

STDMETHODIMP ApeOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IMediaSeeking))
        return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

bool ApeOutputPin::IsFileOpen() {
    CAutoLock lock(&m_decoderLock);
    return m_pDecoder != nullptr;
}

bool ApeOutputPin::TagText(const TagMapping& mapping, std::wstring* text) {
    // The tag shares the decoder's input, which the streaming thread moves: it is read under
    // the decoder lock like the decoder itself.
    CAutoLock lock(&m_decoderLock);
    text->clear();
    return m_pDecoder != nullptr && TagMappingText(m_pDecoder.get(), mapping, text);
}

HRESULT ApeOutputPin::OpenFile(LPCWSTR pFileName) {
    if (IsFileOpen())
        return S_FALSE;
    if (pFileName == nullptr)
        return E_FAIL;
    qape_decoder* decoder = nullptr;
    if (qape_open_file(Utf8FromWide(pFileName).c_str(), &decoder, nullptr, 0) != QAPE_OK)
        return E_FAIL;
    return Adopt(Decoder(decoder), nullptr);
}

HRESULT ApeOutputPin::OpenReader(IAsyncReader* pReader) {
    if (IsFileOpen())
        return S_FALSE;
    std::unique_ptr<AsyncReaderInput> input = AsyncReaderInput::Create(pReader);
    if (input == nullptr)
        return E_FAIL;
    const qape_reader callbacks = input->Callbacks();
    qape_decoder* decoder = nullptr;
    if (qape_open_reader_buffered(&callbacks, &decoder, nullptr, 0) != QAPE_OK)
        return E_FAIL;
    return Adopt(Decoder(decoder), std::move(input));
}

HRESULT ApeOutputPin::Adopt(Decoder decoder, std::unique_ptr<AsyncReaderInput> input) {
    // A link file plays the block range it names: its duration and its positions are the
    // range's, not those of the whole image behind it.
    qape_format format = {};
    qape_facts facts = {};
    if (qape_get_format(decoder.get(), &format) != QAPE_OK ||
        qape_get_facts(decoder.get(), &facts) != QAPE_OK)
        return E_FAIL;
    const std::int32_t bits = format.bits_per_sample;
    const std::int32_t channels = format.channels;
    const std::int32_t sampleRate = format.sample_rate;
    const std::int32_t blocksPerFrame = facts.blocks_per_frame;

    // A block of no bytes, a rate of zero or frames of no blocks would divide by zero while
    // streaming: such a file cannot be played, so it is refused like one the codec cannot
    // open (its decoder refuses frames of no blocks itself).
    if (((bits >> 3) * channels) <= 0 || sampleRate <= 0 || blocksPerFrame <= 0)
        return E_FAIL;

    CMediaType mediaType;
    mediaType.SetType(&MEDIATYPE_Audio);
    mediaType.SetSubtype(&MEDIASUBTYPE_PCM);
    auto* pFormat =
        reinterpret_cast<WAVEFORMATEX*>(mediaType.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    // Without a format the pin could never connect; leave no half-open file behind.
    if (pFormat == nullptr)
        return E_OUTOFMEMORY;
    // The PCM of the decoder: whole bytes per sample, no extra format bytes.
    pFormat->wFormatTag = WAVE_FORMAT_PCM;
    pFormat->nChannels = static_cast<WORD>(channels);
    pFormat->nSamplesPerSec = static_cast<DWORD>(sampleRate);
    pFormat->wBitsPerSample = static_cast<WORD>(bits);
    pFormat->nBlockAlign = static_cast<WORD>((bits >> 3) * channels);
    pFormat->nAvgBytesPerSec = static_cast<DWORD>(pFormat->nBlockAlign) * pFormat->nSamplesPerSec;
    pFormat->cbSize = 0;
    mediaType.SetFormatType(&FORMAT_WaveFormatEx);

    // Each part of the state goes in under its own lock, one lock at a time. The decoder
    // goes in only if no other Load got there first.
    {
        CAutoLock lock(&m_decoderLock);
        if (m_pDecoder != nullptr)
            return S_FALSE;
        m_pDecoder = std::move(decoder);
        m_pInput = std::move(input);
        m_bytesPerBlock = static_cast<std::uint32_t>((bits >> 3) * channels);
        m_totalBlocks = static_cast<std::uint32_t>(facts.total_blocks);
        m_sampleRate = sampleRate;
        m_blockPosition = 0;
        m_rangeStart = facts.first_block;
        m_blocksPerFrame = blocksPerFrame;
        m_reportedFrame = -1;
    }
    {
        CAutoLock lock(&m_seekingLock);
        m_rtDuration = static_cast<REFERENCE_TIME>(static_cast<double>(facts.length_ms) * 10000.0);
    }
    HRESULT hr = S_OK;
    {
        CAutoLock lock(CSourceStream::m_pLock);
        hr = m_mediaType.Set(mediaType);
    }
    if (FAILED(hr)) {
        CAutoLock lock(&m_decoderLock);
        m_pDecoder.reset();
        m_pInput.reset();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void ApeOutputPin::CloseFile() {
    {
        CAutoLock lock(&m_decoderLock);
        m_pDecoder.reset();
        m_pInput.reset();
        m_blockPosition = 0;
        m_reportedFrame = -1;
    }
    {
        // The next file starts unseeked, as a new pin does.
        CAutoLock lock(&m_seekingLock);
        m_rtDuration = MAX_TIME;
        m_rtStart = 0;
        m_rtStop = MAX_TIME;
        m_dRateSeeking = 1.0;
    }
    CAutoLock lock(CSourceStream::m_pLock);
    m_mediaType.InitMediaType();
}

}  // namespace apefilter
