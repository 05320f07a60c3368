// The system's source resolver finds our media source by extension (a local path, .ape and
// .mac) and by MIME type (a byte stream with a content type and no URL), and our handler
// refuses a file that is not APE so that the resolver moves on, staying usable afterwards.
// What the source describes: the presentation's attributes and the stream's PCM type.
#include <climits>
#include <memory>
#include <string>

#include "mediafoundation/mf_declarations.h"
#include "mf_support.h"

namespace {

using mftest::ComPtr;

class ResolverTest : public mftest::MfTest {};

// The presentation of the file at `path`: its duration, size, bitrate, MIME type and PCM.
void ExpectPresentation(IMFMediaSource* source, const std::wstring& path) {
    const graphtest::Reference ref = graphtest::DecodeReference(path);
    ASSERT_TRUE(ref.ok);
    ComPtr<IMFPresentationDescriptor> pd;
    ASSERT_EQ(S_OK, source->CreatePresentationDescriptor(pd.Out()));
    UINT64 duration = 0;
    EXPECT_EQ(S_OK, pd->GetUINT64(MF_PD_DURATION, &duration));
    EXPECT_EQ(static_cast<UINT64>(mftest::TimeOfBlock(ref.totalBlocks, ref.sampleRate)), duration);
    UINT64 size = 0;
    EXPECT_EQ(S_OK, pd->GetUINT64(apemf::mfdecl::MF_PD_TOTAL_FILE_SIZE, &size));
    EXPECT_EQ(graphtest::ReadBytes(path).size(), size);
    UINT32 bitrate = 0;
    EXPECT_EQ(S_OK, pd->GetUINT32(apemf::mfdecl::MF_PD_AUDIO_ENCODING_BITRATE, &bitrate));
    EXPECT_GT(bitrate, 0u);
    wchar_t mime[64] = {};
    EXPECT_EQ(S_OK, pd->GetString(apemf::mfdecl::MF_PD_MIME_TYPE, mime, 64, nullptr));
    EXPECT_STREQ(L"audio/x-ape", mime);

    DWORD count = 0;
    ASSERT_EQ(S_OK, pd->GetStreamDescriptorCount(&count));
    ASSERT_EQ(1u, count);
    BOOL selected = FALSE;
    ComPtr<IMFStreamDescriptor> sd;
    ASSERT_EQ(S_OK, pd->GetStreamDescriptorByIndex(0, &selected, sd.Out()));
    EXPECT_TRUE(selected);
    ComPtr<IMFMediaTypeHandler> handler;
    ASSERT_EQ(S_OK, sd->GetMediaTypeHandler(handler.Out()));
    ComPtr<IMFMediaType> type;
    ASSERT_EQ(S_OK, handler->GetCurrentMediaType(type.Out()));
    GUID major = GUID_NULL;
    GUID subtype = GUID_NULL;
    UINT32 channels = 0, rate = 0, bits = 0, align = 0, bytesPerSecond = 0;
    EXPECT_EQ(S_OK, type->GetGUID(MF_MT_MAJOR_TYPE, &major));
    EXPECT_EQ(S_OK, type->GetGUID(MF_MT_SUBTYPE, &subtype));
    EXPECT_EQ(S_OK, type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels));
    EXPECT_EQ(S_OK, type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate));
    EXPECT_EQ(S_OK, type->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits));
    EXPECT_EQ(S_OK, type->GetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, &align));
    EXPECT_EQ(S_OK, type->GetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, &bytesPerSecond));
    EXPECT_TRUE(IsEqualGUID(MFMediaType_Audio, major));
    EXPECT_TRUE(IsEqualGUID(MFAudioFormat_PCM, subtype));
    EXPECT_EQ(static_cast<UINT32>(ref.channels), channels);
    EXPECT_EQ(static_cast<UINT32>(ref.sampleRate), rate);
    EXPECT_EQ(static_cast<UINT32>(ref.bits), bits);
    EXPECT_EQ(ref.bytesPerBlock, align);
    EXPECT_EQ(ref.bytesPerBlock * rate, bytesPerSecond);
    DWORD characteristics = 0;
    EXPECT_EQ(S_OK, source->GetCharacteristics(&characteristics));
    EXPECT_EQ(static_cast<DWORD>(MFMEDIASOURCE_CAN_SEEK | MFMEDIASOURCE_CAN_PAUSE),
              characteristics);
}

TEST_F(ResolverTest, FindsTheSourceByExtensionAndByMimeType) {
    const std::wstring ape = testsupport::RealFixture("v3990-l2000-mono24-48k.ape");
    const std::wstring bytes = graphtest::WriteTempFile("resolved.mac", graphtest::ReadBytes(ape));
    const std::wstring unnamed =
        graphtest::WriteTempFile("resolved.bin", graphtest::ReadBytes(ape));
    struct Case {
        const char* what;
        std::wstring path;
        const wchar_t* mime;  // null: by URL
    };
    const Case cases[] = {
        {"a local .ape path", ape, nullptr},
        {"a local .mac path", bytes, nullptr},
        {"a file:// URL", L"file://" + ape, nullptr},
        {"audio/x-ape, no URL", unnamed, L"audio/x-ape"},
        {"audio/ape, no URL", unnamed, L"audio/ape"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IMFMediaSource> source;
        const HRESULT hr = c.mime == nullptr ? mftest::SourceFromUrl(c.path, &source)
                                             : mftest::SourceFromStream(c.path, c.mime, &source);
        ASSERT_EQ(S_OK, hr);
        ExpectPresentation(source.Get(), c.mime == nullptr && c.path != bytes ? ape : bytes);
        EXPECT_EQ(S_OK, source->Shutdown());
    }
}

TEST_F(ResolverTest, RefusesWhatIsNotApeAndStaysUsable) {
    // Text, a WAV header, and an ID3v2 tag followed by no signature.
    std::vector<std::uint8_t> id3(4096, 0);
    id3[0] = 'I';
    id3[1] = 'D';
    id3[2] = '3';
    id3[3] = 4;
    id3[9] = 100;
    id3[200] = 'x';
    const std::string riff = "RIFF\x24\0\0\0WAVEfmt ";
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"text.ape", std::vector<std::uint8_t>(1000, 'a')},
        {"wave.mac", std::vector<std::uint8_t>(riff.begin(), riff.end())},
        {"id3.ape", id3},
    };
    const std::wstring good = testsupport::RealFixture("v3990-l2000-mono8-22k.ape");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = graphtest::WriteTempFile(c.name, c.bytes);
        ComPtr<IMFMediaSource> source;
        EXPECT_EQ(MF_E_UNSUPPORTED_BYTESTREAM_TYPE, mftest::SourceFromUrl(path, &source));
        EXPECT_EQ(MF_E_UNSUPPORTED_BYTESTREAM_TYPE,
                  mftest::SourceFromStream(path, L"audio/x-ape", &source));
        ASSERT_EQ(S_OK, mftest::SourceFromUrl(good, &source));
        EXPECT_EQ(S_OK, source->Shutdown());
    }
}

TEST_F(ResolverTest, TheHandlerAnswersForItself) {
    ComPtr<IMFByteStreamHandler> handler;
    ASSERT_EQ(S_OK, CoCreateInstance(mftest::kHandlerClsid, nullptr, CLSCTX_INPROC_SERVER,
                                     __uuidof(IMFByteStreamHandler), handler.OutVoid()));
    // Enough for an ID3v2 tag of the largest size and the signature search behind it.
    QWORD bytes = 0;
    EXPECT_EQ(S_OK, handler->GetMaxNumberOfBytesRequiredForResolution(&bytes));
    EXPECT_GE(bytes, QWORD{0x0FFFFFFF} + 20 + 0x100000);
    EXPECT_EQ(E_POINTER, handler->GetMaxNumberOfBytesRequiredForResolution(nullptr));

    // A stream of an APE file with no name at all; a link file only by a local path.
    ComPtr<IMFByteStream> stream;
    const std::vector<std::uint8_t> file =
        graphtest::ReadBytes(testsupport::RealFixture("v3990-l2000-mono8-22k.ape"));
    ASSERT_EQ(S_OK, mftest::MemoryByteStream(file, std::make_shared<volatile LONGLONG>(LLONG_MAX),
                                             &stream));
    ComPtr<IMFMediaSource> source;
    EXPECT_EQ(S_OK, mftest::SourceFromHandler(stream.Get(), nullptr, &source));
    ASSERT_TRUE(source);
    EXPECT_EQ(S_OK, source->Shutdown());
    EXPECT_EQ(MF_E_UNSUPPORTED_SCHEME,
              mftest::SourceFromHandler(stream.Get(), L"http://example.net/range.apl", &source));
}

}  // namespace
