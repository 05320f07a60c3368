// ApeOutputPin: construction and destruction, its interfaces, opening the file (the decoder
// comes from the codec's factory and the offered PCM type from its answers) and the texts
// of its tag. Only the headers are read here; decoding starts when the graph runs.
#include "filter/ape_output_pin.h"

#include <cstring>

#include "codec/codec_types.h"
#include "codec/container/tag_reader.h"
#include "codec/container/tag_text.h"
#include "codec/decode/decoder_queries.h"
#include "codec/factory/decoder_factory.h"
#include "codec/io/text_convert.h"

// The seeking part takes the pin's own IUnknown as its owner, so that IMediaSeeking is one
// more interface of the pin: its references are the pin's (and so the filter's), and its
// QueryInterface reaches every interface of the pin. A client that keeps only IMediaSeeking
// keeps the whole filter alive, as COM requires.
ApeOutputPin::ApeOutputPin(HRESULT* phr, CSource* pFilter, LPCWSTR pPinName)
    : CSourceStream(nullptr, phr, pFilter, pPinName),
      CSourceSeeking(nullptr, CSourceStream::GetOwner(), phr, &m_seekingLock) {}

ApeOutputPin::~ApeOutputPin() {
    m_pDecoder.reset();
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

bool ApeOutputPin::TagText(const char16_t* name, std::u16string* text) {
    // The tag reader shares the decoder's stream, which the streaming thread moves: it is
    // used under the decoder lock like the decoder itself.
    CAutoLock lock(&m_decoderLock);
    text->clear();
    if (m_pDecoder == nullptr)
        return false;
    ape::TagReader* reader = m_pDecoder->tags();
    std::string utf8;
    if (reader == nullptr || !ape::TagFieldText(*reader, name, &utf8))
        return false;
    *text = ape::DecodeUtf8(utf8.data(), utf8.size());
    return true;
}

HRESULT ApeOutputPin::OpenFile(LPCWSTR pFileName, ape::StreamOpener& opener) {
    if (IsFileOpen())
        return S_FALSE;

    // WCHAR and char16_t are both UTF-16 code units on this platform.
    static_assert(sizeof(WCHAR) == sizeof(char16_t), "UTF-16 file names");
    const auto* path = reinterpret_cast<const char16_t*>(pFileName);
    ape::CodecError error = ape::ErrorSuccess;
    std::unique_ptr<ape::Decoder> decoder(ape::OpenDecoder(path, &error, opener));
    if (decoder == nullptr)
        return E_FAIL;

    // A link file plays the block range it names: its duration and its positions are the
    // range's, not those of the whole image behind it (the range queries of a whole file
    // answer the file's own figures).
    const auto lengthMs = static_cast<std::int32_t>(decoder->Query(ape::DecodeLengthMs));
    const ape::DecoderFacts facts = decoder->decoderFacts();
    const std::int32_t bits = facts.file.bitsPerSample;
    const std::int32_t channels = facts.file.channels;
    const std::int32_t sampleRate = facts.file.sampleRate;
    const std::int32_t totalBlocks = facts.rangeBlocks;
    const std::int32_t rangeStart = facts.rangeStart;
    const std::int32_t blocksPerFrame = facts.file.blocksPerFrame;

    // A block of no bytes, a rate of zero or frames of no blocks would divide by zero while
    // streaming: such a file cannot be played, so it is refused like one the factory cannot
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
    // The file's PCM format as the codec fills it for every caller (ape::FillWaveFormatEx).
    static_assert(sizeof(WAVEFORMATEX) == sizeof(ape::WaveFormatEx), "the same 18 bytes");
    std::memcpy(pFormat, &facts.file.format, sizeof(WAVEFORMATEX));
    mediaType.SetFormatType(&FORMAT_WaveFormatEx);

    // Each part of the state goes in under its own lock, one lock at a time. The decoder
    // goes in only if no other Load got there first.
    {
        CAutoLock lock(&m_decoderLock);
        if (m_pDecoder != nullptr)
            return S_FALSE;
        m_pDecoder = std::move(decoder);
        m_bytesPerBlock = static_cast<std::uint32_t>((bits >> 3) * channels);
        m_totalBlocks = static_cast<std::uint32_t>(totalBlocks);
        m_sampleRate = sampleRate;
        m_blockPosition = 0;
        m_frames = ape::FrameLayout{rangeStart, totalBlocks, blocksPerFrame};
        m_reportedFrame = -1;
    }
    {
        CAutoLock lock(&m_seekingLock);
        m_rtDuration = static_cast<REFERENCE_TIME>(static_cast<double>(lengthMs) * 10000.0);
    }
    HRESULT hr = S_OK;
    {
        CAutoLock lock(CSourceStream::m_pLock);
        hr = m_mediaType.Set(mediaType);
    }
    if (FAILED(hr)) {
        CAutoLock lock(&m_decoderLock);
        m_pDecoder.reset();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void ApeOutputPin::CloseFile() {
    {
        CAutoLock lock(&m_decoderLock);
        m_pDecoder.reset();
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
