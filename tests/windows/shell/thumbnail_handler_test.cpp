// The thumbnail handler as Explorer uses it: created by its class, initialised with a file
// stream, asked for a thumbnail. The real file's front cover becomes a bitmap of the asked
// size; a picture of another shape keeps its aspect and is never enlarged; the other cover
// serves when the front one is broken; a file without a picture, a broken picture (cut
// short, a huge size claimed, a name without its zero, no image at all) and a hostile tag
// fail cleanly, with memory bounded.
#include <windows.h>
// After windows.h, which they build on.
#include <psapi.h>
#include <wincodec.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "graph_support.h"
#include "shell_test_support.h"
#include "writer/lib/tag_writer.h"

namespace {

using shelltest::ComPtr;
using shelltest::Thumbnail;
using testsupport::RealFixture;

const graphtest::WriterFormat kShort = {2, 16, 44100, 0.2, 3990, 2000};
const std::string kFront = "Cover Art (Front)";
const std::string kOther = "Cover Art (Other)";

// The value of the binary item `name` in the file's bytes: the item header (value size,
// flags) stands just before the name.
std::string ItemValue(const fixture::Bytes& file, const std::string& name) {
    const std::string key = name + '\0';
    const auto at = std::search(file.begin(), file.end(), key.begin(), key.end());
    if (at == file.end() || at - file.begin() < 8)
        return {};
    const std::size_t start = static_cast<std::size_t>(at - file.begin());
    std::uint32_t size = 0;
    std::memcpy(&size, &file[start - 8], 4);
    const std::size_t value = start + key.size();
    if (value + size > file.size())
        return {};
    return std::string(file.begin() + value, file.begin() + value + size);
}

// The real file's front cover: its item's value, and the JPEG after the name.
const std::string& RealCoverItem() {
    static const std::string item =
        ItemValue(graphtest::ReadBytes(RealFixture("v3990-l5000-stereo16.ape")), kFront);
    return item;
}

std::string RealJpeg() {
    const std::string& item = RealCoverItem();
    const std::size_t zero = item.find('\0');
    return zero == std::string::npos ? std::string() : item.substr(zero + 1);
}

// A PNG of `width` x `height` with a colour gradient, made by the imaging component.
std::string MakePng(UINT width, UINT height) {
    ComPtr<IWICImagingFactory> factory;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IWICImagingFactory, factory.OutVoid()));
    ComPtr<IStream> memory;
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, memory.Out()));
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    if (!factory || !memory ||
        FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out())) ||
        FAILED(encoder->Initialize(memory.Get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(frame.Out(), nullptr)) ||
        FAILED(frame->Initialize(nullptr)) || FAILED(frame->SetSize(width, height))) {
        ADD_FAILURE() << "cannot make a PNG";
        return {};
    }
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    EXPECT_EQ(S_OK, frame->SetPixelFormat(&format));
    EXPECT_TRUE(IsEqualGUID(format, GUID_WICPixelFormat24bppBGR));
    std::string pixels(static_cast<std::size_t>(width) * height * 3, '\0');
    for (UINT y = 0; y < height; y++) {
        for (UINT x = 0; x < width; x++) {
            char* p = &pixels[(y * width + x) * 3];
            p[0] = static_cast<char>(x * 255 / width);
            p[1] = static_cast<char>(y * 255 / height);
            p[2] = static_cast<char>(128);
        }
    }
    EXPECT_EQ(S_OK, frame->WritePixels(height, width * 3, static_cast<UINT>(pixels.size()),
                                       reinterpret_cast<BYTE*>(&pixels[0])));
    EXPECT_EQ(S_OK, frame->Commit());
    EXPECT_EQ(S_OK, encoder->Commit());
    STATSTG stat = {};
    memory->Stat(&stat, STATFLAG_NONAME);
    std::string bytes(static_cast<std::size_t>(stat.cbSize.QuadPart), '\0');
    LARGE_INTEGER start = {};
    memory->Seek(start, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    memory->Read(&bytes[0], static_cast<ULONG>(bytes.size()), &got);
    bytes.resize(got);
    return bytes;
}

// A writer file whose tag holds `items`.
std::wstring FileWith(const std::string& name, const std::vector<fixture::ApeTagItem>& items) {
    fixture::Bytes file = graphtest::WriterBytes(kShort);
    const fixture::Bytes tag = fixture::BuildApeTagItems(items);
    file.insert(file.end(), tag.begin(), tag.end());
    return graphtest::WriteTempFile(name, file);
}

// The process's peak of committed memory so far.
SIZE_T PeakCommit() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters.PeakPagefileUsage;
}

class ThumbnailHandlerTest : public testsupport::ModuleTest {};

TEST_F(ThumbnailHandlerTest, TheRealFrontCoverBecomesABitmapOfTheAskedSize) {
    ASSERT_EQ(0u, RealCoverItem().find(std::string("Cover Art (Front).jpg") + '\0'));
    ASSERT_EQ(98008u, RealJpeg().size());
    for (UINT side : {256u, 96u, 32u}) {
        SCOPED_TRACE(side);
        const Thumbnail t = shelltest::ThumbnailOf(RealFixture("v3990-l5000-stereo16.ape"), side);
        ASSERT_EQ(S_OK, t.hr);
        EXPECT_EQ(WTSAT_ARGB, t.alpha);
        EXPECT_EQ(32, t.bitsPerPixel);
        EXPECT_EQ(static_cast<LONG>(side), std::max(t.width, t.height));
        ASSERT_EQ(static_cast<std::size_t>(t.width * t.height), t.pixels.size());
        EXPECT_GT(t.Varied(), t.pixels.size() / 2) << "a picture, not one colour";
        // A JPEG has no transparency: every pixel is opaque.
        EXPECT_TRUE(std::all_of(t.pixels.begin(), t.pixels.end(),
                                [](std::uint32_t p) { return (p >> 24) == 0xFF; }));
    }
    // The other real cover, on a file of another layout.
    const Thumbnail mono = shelltest::ThumbnailOf(RealFixture("v3990-l2000-mono24-48k.ape"), 64);
    EXPECT_EQ(S_OK, mono.hr);
    EXPECT_EQ(64, std::max(mono.width, mono.height));
}

TEST_F(ThumbnailHandlerTest, APictureKeepsItsAspectAndIsNeverEnlarged) {
    const std::string png = MakePng(200, 100);
    ASSERT_FALSE(png.empty());
    // The front cover is broken (its name has no zero), so the other cover serves.
    const std::wstring path =
        FileWith("shell-wide.ape",
                 {{kFront, "front.png", 2}, {kOther, "wide.png" + std::string(1, '\0') + png, 2}});
    const struct {
        UINT side;
        LONG width, height;
    } cases[] = {{64, 64, 32}, {150, 150, 75}, {256, 200, 100}, {1, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        const Thumbnail t = shelltest::ThumbnailOf(path, c.side);
        ASSERT_EQ(S_OK, t.hr);
        EXPECT_EQ(c.width, t.width);
        EXPECT_EQ(c.height, t.height);
    }
    // Left to right the blue channel grows, top to bottom the green one.
    const Thumbnail t = shelltest::ThumbnailOf(path, 256);
    ASSERT_EQ(200u * 100u, t.pixels.size());
    EXPECT_LT(t.pixels[0] & 0xFF, t.pixels[199] & 0xFF);
    EXPECT_LT((t.pixels[0] >> 8) & 0xFF, (t.pixels[199 * 100] >> 8) & 0xFF);
}

TEST_F(ThumbnailHandlerTest, BrokenPicturesAndHostileTagsFailCleanly) {
    const std::string jpeg = RealJpeg();
    ASSERT_FALSE(jpeg.empty());
    // The real JPEG claiming 38,000 x 38,000 pixels in its frame header.
    std::string huge = jpeg;
    for (std::size_t i = 2; i + 9 < huge.size(); i++) {
        const auto marker = static_cast<unsigned char>(huge[i + 1]);
        if (static_cast<unsigned char>(huge[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            huge[i + 5] = huge[i + 7] = static_cast<char>(38000 >> 8);
            huge[i + 6] = huge[i + 8] = static_cast<char>(38000 & 0xFF);
            break;
        }
    }
    ASSERT_NE(huge, jpeg);
    // A PNG header claiming 20,000 x 20,000.
    std::string bigPng = MakePng(4, 4);
    ASSERT_GT(bigPng.size(), 24u);
    for (std::size_t at : {std::size_t{16}, std::size_t{20}}) {
        bigPng[at] = 0;
        bigPng[at + 1] = 0;
        bigPng[at + 2] = static_cast<char>(20000 >> 8);
        bigPng[at + 3] = static_cast<char>(20000 & 0xFF);
    }
    const std::string name = std::string("c.jpg") + '\0';
    // A tag whose first item claims far more bytes than the tag holds.
    fixture::Bytes hostile = fixture::BuildApeTagItems({{kFront, name + jpeg, 2}});
    hostile[32] = hostile[33] = hostile[34] = 0xFF;
    hostile[35] = 0x7F;
    fixture::Bytes hostileFile = graphtest::WriterBytes(kShort);
    hostileFile.insert(hostileFile.end(), hostile.begin(), hostile.end());

    const struct Case {
        const char* what;
        std::wstring path;
        HRESULT hr;
    } cases[] = {
        {"no picture", RealFixture("v3990-l3000-stereo16.ape"), WTS_E_FAILEDEXTRACTION},
        {"a name without its zero", FileWith("shell-no-zero.ape", {{kFront, "cover.jpg", 2}}),
         WTS_E_FAILEDEXTRACTION},
        {"a text item", FileWith("shell-text-cover.ape", {{kFront, name + jpeg, 0}}),
         WTS_E_FAILEDEXTRACTION},
        {"a hostile tag", graphtest::WriteTempFile("shell-hostile.ape", hostileFile),
         WTS_E_FAILEDEXTRACTION},
        {"a huge JPEG", FileWith("shell-huge.ape", {{kFront, name + huge, 2}}),
         WINCODEC_ERR_IMAGESIZEOUTOFRANGE},
        {"a huge PNG", FileWith("shell-huge-png.ape", {{kFront, name + bigPng, 2}}),
         WINCODEC_ERR_IMAGESIZEOUTOFRANGE},
        {"no image", FileWith("shell-gif.ape", {{kFront, name + "GIF89a....", 2}}),
         WINCODEC_ERR_UNKNOWNIMAGEFORMAT},
        {"a JPEG cut before its frame header",
         FileWith("shell-cut-early.ape", {{kFront, name + jpeg.substr(0, 20), 2}}),
         WINCODEC_ERR_UNKNOWNIMAGEFORMAT},
        // The imaging component refuses it with a code of its own.
        {"a JPEG cut in half",
         FileWith("shell-cut.ape", {{kFront, name + jpeg.substr(0, jpeg.size() / 2), 2}}), E_FAIL},
    };
    const SIZE_T before = PeakCommit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.path.empty());
        const Thumbnail t = shelltest::ThumbnailOf(c.path, 256);
        if (c.hr == E_FAIL)
            EXPECT_TRUE(FAILED(t.hr)) << std::hex << t.hr;
        else
            EXPECT_EQ(c.hr, t.hr) << std::hex << t.hr;
        EXPECT_TRUE(t.pixels.empty());
    }
    EXPECT_LT(PeakCommit() - before, SIZE_T{64} << 20) << "memory stays bounded";

    // Not an APE file at all: Initialize fails.
    HRESULT init = S_OK;
    shelltest::ThumbnailOf(
        graphtest::WriteTempFile("shell-thumb-not-ape.ape", fixture::Bytes(5000, 7)), 256, &init);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_BAD_FORMAT), init);
}

TEST_F(ThumbnailHandlerTest, CallsOutOfOrderAreRefused) {
    ComPtr<IThumbnailProvider> provider;
    ASSERT_EQ(S_OK, shelltest::CreateHandler(shelltest::kThumbnailHandlerClsid,
                                             __uuidof(IThumbnailProvider), &provider));
    HBITMAP bitmap = nullptr;
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    EXPECT_EQ(E_UNEXPECTED, provider->GetThumbnail(64, &bitmap, &alpha)) << "before Initialize";
    EXPECT_EQ(E_POINTER, provider->GetThumbnail(64, nullptr, &alpha));
    EXPECT_EQ(E_POINTER, provider->GetThumbnail(64, &bitmap, nullptr));
    ComPtr<IInitializeWithStream> init;
    ASSERT_EQ(S_OK, provider.As(IID_IInitializeWithStream, &init));
    const std::wstring path = RealFixture("v3990-l5000-stereo16.ape");
    ASSERT_EQ(S_OK, init->Initialize(shelltest::FileStream(path).Get(), STGM_READ));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED),
              init->Initialize(shelltest::FileStream(path).Get(), STGM_READ));
    EXPECT_EQ(E_INVALIDARG, provider->GetThumbnail(0, &bitmap, &alpha));
    EXPECT_EQ(nullptr, bitmap);
    ASSERT_EQ(S_OK, provider->GetThumbnail(48, &bitmap, &alpha));
    EXPECT_NE(nullptr, bitmap);
    DeleteObject(bitmap);
    ComPtr<IPropertyStore> store;
    EXPECT_EQ(E_NOINTERFACE, provider.As(IID_IPropertyStore, &store));
}

}  // namespace
