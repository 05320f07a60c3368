// The property handler as Explorer uses it: created by its class, initialised with a file
// stream, every property read. The real files give their tags and facts; writer files give
// every property from its item (lists as vectors, non-ASCII text to the exact UTF-16, the
// ANSI code page of old tags), or only the header's facts without a tag; the store is
// read-only and initialised once; streams that are no APE file are refused, leaving nothing;
// Initialize reads the header and the tag of a large file, never its audio.
#include <cstdio>
#include <map>
#include <string>

#include "graph_support.h"
#include "shell_test_support.h"
#include "writer/lib/signal_generator.h"
#include "writer/lib/tag_writer.h"
#include "writer/lib/wav_file.h"

namespace {

using Properties = std::map<std::string, std::wstring>;
using shelltest::ComPtr;
using testsupport::RealFixture;

const graphtest::WriterFormat kShort = {2, 16, 44100, 0.2, 3990, 2000};
constexpr std::int64_t kShortBlocks = 8820;  // 0.2 s at 44,100 Hz

// What the header gives for a file of `blocks` at `rate` whose audio and headers take
// `audioBytes`: the duration in 100-ns units, bits per second, and the format.
Properties HeaderProperties(std::int64_t blocks, std::int64_t rate, int channels, int bits,
                            std::int64_t audioBytes) {
    return {
        {"System.Media.Duration", std::to_wstring(blocks * 10000000 / rate)},
        {"System.Audio.EncodingBitrate", std::to_wstring(audioBytes * 8 * rate / blocks)},
        {"System.Audio.SampleRate", std::to_wstring(rate)},
        {"System.Audio.ChannelCount", std::to_wstring(channels)},
        {"System.Audio.SampleSize", std::to_wstring(bits)},
        {"System.Audio.Format", L"APE"},
        {"System.Audio.IsVariableBitRate", L"true"},
    };
}

Properties With(Properties base, const Properties& more) {
    for (const auto& p : more) base[p.first] = p.second;
    return base;
}

void ExpectProperties(const Properties& expected, const Properties& actual) {
    for (const auto& p : expected) {
        const auto found = actual.find(p.first);
        if (found == actual.end())
            ADD_FAILURE() << p.first << " is missing";
        else
            EXPECT_EQ(p.second, found->second) << p.first;
    }
    for (const auto& p : actual)
        EXPECT_EQ(1u, expected.count(p.first)) << p.first << " was not expected";
}

// A writer file of kShort with `tag` after its audio: its path; *audioBytes the file without
// the tag.
std::wstring WithTag(const std::string& name, const fixture::Bytes& tag, std::int64_t* audioBytes) {
    fixture::Bytes file = graphtest::WriterBytes(kShort);
    *audioBytes = static_cast<std::int64_t>(file.size());
    file.insert(file.end(), tag.begin(), tag.end());
    return graphtest::WriteTempFile(name, file);
}

class PropertyHandlerTest : public testsupport::ModuleTest {};

TEST_F(PropertyHandlerTest, RealFilesGiveTheirTagsAndTheirHeadersFacts) {
    const struct Case {
        const char* file;
        Properties expected;
    } cases[] = {
        {"v3990-l5000-stereo16.ape",
         With(HeaderProperties(93624, 44100, 2, 16, 281744 - 99648),
              {{"System.Title", L"Sinner's Prayer"},
               {"System.Music.Artist", L"Beth Hart & Joe Bonamassa"},
               {"System.Music.AlbumArtist", L"Beth Hart & Joe Bonamassa"},
               {"System.Music.AlbumTitle", L"Don't Explain"},
               {"System.Media.Year", L"2011"},      // "2011-09-27"
               {"System.Music.TrackNumber", L"1"},  // "1/10"
               {"System.Music.PartOfSet", L"1/1"}})},
        // Names in capitals, and the names other taggers use for the album artist and disc.
        {"v3990-l2000-mono24-48k.ape", With(HeaderProperties(240000, 48000, 1, 24, 796187 - 52091),
                                            {{"System.Title", L"Title"},
                                             {"System.Music.Artist", L"Artist"},
                                             {"System.Music.AlbumArtist", L"Album Artist"},
                                             {"System.Music.AlbumTitle", L"Album"},
                                             {"System.Music.Genre", L"Pop"},
                                             {"System.Music.Composer", L"\u6797\u4FCA\u6770"},
                                             {"System.Comment", L"this is comment"},
                                             {"System.Media.Year", L"2025"},
                                             {"System.Music.TrackNumber", L"12"},
                                             {"System.Music.PartOfSet", L"1"}})},
        // The APE tag before the ID3v1 tag: 2048 letters each, up to the cap of 1024; the
        // audio is that of the file without tags.
        {"v3990-l3000-stereo16-apetag-id3v1.ape",
         With(HeaderProperties(156556, 44100, 2, 16, 85212),
              {{"System.Title", std::wstring(1024, L'x')},
               {"System.Music.Artist", std::wstring(1024, L'x')},
               {"System.Music.AlbumTitle", std::wstring(1024, L'x')}})},
        {"v3990-l3000-stereo16.ape", HeaderProperties(156556, 44100, 2, 16, 85212)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ExpectProperties(c.expected, shelltest::PropertiesOf(RealFixture(c.file)));
    }
    // The duration the file's facts give, 2,122 ms.
    const Properties five = shelltest::PropertiesOf(RealFixture("v3990-l5000-stereo16.ape"));
    EXPECT_EQ(L"21229931", five.at("System.Media.Duration"));
}

TEST_F(PropertyHandlerTest, WriterFilesGiveEveryPropertyFromItsItem) {
    const fixture::Bytes tag = fixture::BuildApeTagItems({
        // Accents, CJK and a character beyond the 16-bit range (a surrogate pair).
        {"Title", "Caf\xC3\xA9 \xE6\x9E\x97 \xF0\x9F\x8E\xB5", 0},
        {"ARTIST", std::string("First\0Second", 12), 0},
        {"Album Artist", std::string("\xC3\x89milie\0Zo\xC3\xA9", 13), 0},  // one joined string
        {"album", "An Album", 0},
        {"Genre", std::string("Rock\0\0Blues\0", 12), 0},  // empty values are skipped
        {"Track", "3/12", 0},
        {"Year", "1999", 0},
        {"Composer", std::string("C. One\0C. Two", 13), 0},
        {"Comment", std::string("one\0two", 7), 0},  // a single text joins its values
        {"Copyright", "(c) 2024 someone", 0},
        {"Disc", "2/3", 0},
        {"Lyrics", "not a property", 0},
    });
    std::int64_t audioBytes = 0;
    const std::wstring path = WithTag("shell-all.ape", tag, &audioBytes);
    ASSERT_FALSE(path.empty());
    ExpectProperties(With(HeaderProperties(kShortBlocks, 44100, 2, 16, audioBytes),
                          {{"System.Title", L"Caf\u00E9 \u6797 \U0001F3B5"},
                           {"System.Music.Artist", L"First | Second"},
                           {"System.Music.AlbumArtist", L"\u00C9milie; Zo\u00E9"},
                           {"System.Music.AlbumTitle", L"An Album"},
                           {"System.Music.Genre", L"Rock | Blues"},
                           {"System.Music.TrackNumber", L"3"},
                           {"System.Media.Year", L"1999"},
                           {"System.Music.Composer", L"C. One | C. Two"},
                           {"System.Comment", L"one; two"},
                           {"System.Copyright", L"(c) 2024 someone"},
                           {"System.Music.PartOfSet", L"2/3"}}),
                     shelltest::PropertiesOf(path));
}

// A writer file with an APE tag and then an ID3v1 tag: the APE tag's values, and the bit rate
// of the audio without either tag; with the ID3v1 tag alone, its title stands in.
TEST_F(PropertyHandlerTest, AnApeTagBeforeAnId3v1TagIsTheOneRead) {
    fixture::Bytes tags = fixture::BuildApeTag(
        {{"Title", graphtest::kTaggedTitle}, {"Artist", graphtest::kTaggedArtist}});
    const fixture::Bytes id3 = fixture::BuildId3v1("An ID3v1 title");
    tags.insert(tags.end(), id3.begin(), id3.end());
    std::int64_t audioBytes = 0;
    const std::wstring both = WithTag("shell-both.ape", tags, &audioBytes);
    ASSERT_FALSE(both.empty());
    ExpectProperties(
        With(HeaderProperties(kShortBlocks, 44100, 2, 16, audioBytes),
             {{"System.Title", graphtest::AsciiText(graphtest::kTaggedTitle)},
              {"System.Music.Artist", graphtest::AsciiText(graphtest::kTaggedArtist)}}),
        shelltest::PropertiesOf(both));

    const std::wstring id3Only = WithTag("shell-id3.ape", id3, &audioBytes);
    ASSERT_FALSE(id3Only.empty());
    ExpectProperties(With(HeaderProperties(kShortBlocks, 44100, 2, 16, audioBytes),
                          {{"System.Title", L"An ID3v1 title"}}),
                     shelltest::PropertiesOf(id3Only));
}

// An item's own name comes first; the name other taggers give it stands in only when the tag
// has no text under the item's own (an empty value is none).
TEST_F(PropertyHandlerTest, TheOtherTaggersNamesStandInForTheItemsOwn) {
    const struct {
        const char* what;
        std::vector<fixture::ApeTagItem> items;
        std::wstring albumArtist, disc;
    } cases[] = {
        {"both names",
         {{"ALBUMARTIST", "Other", 0},
          {"Album Artist", "Own", 0},
          {"DISCNUMBER", "9", 0},
          {"Disc", "1/2", 0}},
         L"Own",
         L"1/2"},
        {"only the others'", {{"albumartist", "Other", 0}, {"DiscNumber", "9", 0}}, L"Other", L"9"},
        {"an empty own value",
         {{"Album Artist", std::string("\0", 1), 0}, {"ALBUMARTIST", "Other", 0}},
         L"Other",
         L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::int64_t audioBytes = 0;
        const std::wstring path =
            WithTag("shell-names.ape", fixture::BuildApeTagItems(c.items), &audioBytes);
        ASSERT_FALSE(path.empty());
        const Properties p = shelltest::PropertiesOf(path);
        EXPECT_EQ(c.albumArtist, p.count("System.Music.AlbumArtist") != 0
                                     ? p.at("System.Music.AlbumArtist")
                                     : std::wstring());
        EXPECT_EQ(c.disc, p.count("System.Music.PartOfSet") != 0 ? p.at("System.Music.PartOfSet")
                                                                 : std::wstring());
    }
}

TEST_F(PropertyHandlerTest, ItemsThatAreNoTextOrNoNumberGiveNothing) {
    fixture::Bytes tag = fixture::BuildApeTagItems({
        {"Title", std::string("\x89PNG\r\n\x1A\n", 8), 2},  // binary
        {"Artist", "http://example.invalid/artist", 4},     // a locator
        {"Album", std::string("\0\0", 2), 0},               // nothing but zeros
        {"Track", "none", 0},                               // no number
        {"Year", "19", 0},                                  // no four-digit year
        {"Comment", std::string(5000, 'c'), 0},             // capped
        {"Genre", "Caf\xE9", 0},                            // not UTF-8: ANSI
    });
    std::int64_t audioBytes = 0;
    const std::wstring path = WithTag("shell-bad.ape", tag, &audioBytes);
    ASSERT_FALSE(path.empty());
    ExpectProperties(
        With(HeaderProperties(kShortBlocks, 44100, 2, 16, audioBytes),
             {{"System.Comment", std::wstring(1024, L'c')}, {"System.Music.Genre", L"Caf\u00E9"}}),
        shelltest::PropertiesOf(path));

    // A value of a version 2000 tag that is not UTF-8 is read in the ANSI code page
    // (Windows-1252), as the same bytes in a tag of version 1000 are.
    for (std::size_t frame : {std::size_t{0}, tag.size() - 32}) {
        tag[frame + 8] = 1000 & 0xFF;
        tag[frame + 9] = 1000 >> 8;
    }
    const std::wstring old = WithTag("shell-old-tag.ape", tag, &audioBytes);
    ASSERT_FALSE(old.empty());
    EXPECT_EQ(L"Caf\u00E9", shelltest::PropertiesOf(old).at("System.Music.Genre"));
}

TEST_F(PropertyHandlerTest, TheStoreIsReadOnlyAndInitialisedOnce) {
    ComPtr<IInitializeWithStream> init;
    ASSERT_EQ(S_OK, shelltest::CreateHandler(shelltest::kPropertyHandlerClsid,
                                             IID_IInitializeWithStream, &init));
    ComPtr<IPropertyStore> store;
    ASSERT_EQ(S_OK, init.As(IID_IPropertyStore, &store));
    ComPtr<IPropertyStoreCapabilities> capabilities;
    ASSERT_EQ(S_OK, init.As(IID_IPropertyStoreCapabilities, &capabilities));
    ComPtr<IThumbnailProvider> none;
    EXPECT_EQ(E_NOINTERFACE, init.As(__uuidof(IThumbnailProvider), &none));

    DWORD count = 7;
    EXPECT_EQ(S_OK, store->GetCount(&count));
    EXPECT_EQ(0u, count) << "nothing before Initialize";
    EXPECT_EQ(E_POINTER, init->Initialize(nullptr, STGM_READ));
    EXPECT_EQ(E_POINTER, store->GetCount(nullptr));

    const std::wstring path = RealFixture("v3990-l5000-stereo16.ape");
    ComPtr<IStream> stream = shelltest::FileStream(path);
    ASSERT_TRUE(stream);
    ASSERT_EQ(S_OK, init->Initialize(stream.Get(), STGM_READ));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED),
              init->Initialize(shelltest::FileStream(path).Get(), STGM_READ));
    ASSERT_EQ(S_OK, store->GetCount(&count));
    EXPECT_EQ(14u, count);

    PROPERTYKEY key = {};
    ASSERT_EQ(S_OK, store->GetAt(0, &key));
    EXPECT_EQ(E_INVALIDARG, store->GetAt(count, &key));
    EXPECT_EQ(E_POINTER, store->GetAt(0, nullptr));
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_LPWSTR;
    value.pwszVal = const_cast<LPWSTR>(L"changed");
    EXPECT_EQ(STG_E_ACCESSDENIED, store->SetValue(key, value));
    EXPECT_EQ(STG_E_ACCESSDENIED, store->Commit());
    EXPECT_EQ(S_FALSE, capabilities->IsPropertyWritable(key));
    EXPECT_EQ(L"Sinner's Prayer", shelltest::ReadAll(store.Get()).at("System.Title"));

    // A key the file does not have: S_OK and an empty value.
    const PROPERTYKEY absent = {{0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}}, 9};
    PropVariantInit(&value);
    value.vt = VT_UI4;
    EXPECT_EQ(S_OK, store->GetValue(absent, &value));
    EXPECT_EQ(VT_EMPTY, value.vt);
    EXPECT_EQ(E_POINTER, store->GetValue(key, nullptr));
}

TEST_F(PropertyHandlerTest, StreamsThatAreNoApeFileAreRefused) {
    const fixture::Bytes real = graphtest::ReadBytes(RealFixture("v3990-l3000-stereo16.ape"));
    ASSERT_GT(real.size(), 100u);
    const fixture::Bytes wav(real.size(), 0x41);
    const struct Case {
        const char* name;
        fixture::Bytes bytes;
    } cases[] = {
        {"shell-not-ape.ape", wav},
        {"shell-empty.ape", {}},
        {"shell-signature-only.ape", fixture::Bytes(real.begin(), real.begin() + 4)},
        {"shell-cut-header.ape", fixture::Bytes(real.begin(), real.begin() + 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HRESULT hr = S_OK;
        const Properties p =
            shelltest::PropertiesOf(graphtest::WriteTempFile(c.name, c.bytes), &hr);
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_BAD_FORMAT), hr);
        EXPECT_TRUE(p.empty());
    }
    for (const char* damaged : {"damaged-header-a.ape", "damaged-header-b.ape"}) {
        SCOPED_TRACE(damaged);
        HRESULT hr = S_OK;
        shelltest::PropertiesOf(RealFixture(damaged), &hr);
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    }

    // A hostile tag (its first item claims far more bytes than the tag holds) is no reason to
    // refuse the file: its header's facts remain, and nothing of the tag.
    fixture::Bytes hostile = fixture::BuildApeTag({{"Title", "never read"}});
    hostile[32] = hostile[33] = hostile[34] = 0xFF;
    hostile[35] = 0x7F;
    std::int64_t audioBytes = 0;
    const std::wstring hostilePath = WithTag("shell-hostile-tag.ape", hostile, &audioBytes);
    ExpectProperties(HeaderProperties(kShortBlocks, 44100, 2, 16, audioBytes),
                     shelltest::PropertiesOf(hostilePath));

    // A refused stream leaves the handler as it was: a good stream initialises it after.
    ComPtr<IInitializeWithStream> init;
    ASSERT_EQ(S_OK, shelltest::CreateHandler(shelltest::kPropertyHandlerClsid,
                                             IID_IInitializeWithStream, &init));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_BAD_FORMAT),
              init->Initialize(
                  shelltest::FileStream(graphtest::WriteTempFile("shell-not-ape-2.ape", wav)).Get(),
                  STGM_READ));
    EXPECT_EQ(S_OK,
              init->Initialize(shelltest::FileStream(RealFixture("v3990-l3000-stereo16.ape")).Get(),
                               STGM_READ));
}

TEST_F(PropertyHandlerTest, InitializeReadsTheHeaderAndTheTagOnly) {
    // Frames behind a hole of 256 MiB, and a long tag: 200 items of 400 bytes and a cover.
    const fixture::Bytes pcm = fixture::GeneratePcm(fixture::Signal::Music, 2, 16, 44100, 5);
    const fixture::PcmAudio audio = fixture::ParseWav(fixture::BuildWav(2, 16, 44100, pcm));
    fixture::WriterOptions options;
    options.gapBytes = std::int64_t{256} << 20;
    for (int i = 0; i < 200; i++)
        options.apeTag.push_back({"Note " + std::to_string(i), std::string(400, 'n')});
    options.apeTag.push_back({"Title", "Long tag"});
    const std::wstring path = graphtest::TempFolder() + L"\\shell-large.ape";
    std::int64_t size = 0;
    try {
        size = fixture::WriteApeFile(std::string(path.begin(), path.end()), audio, options);
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    const std::int64_t tagBytes =
        static_cast<std::int64_t>(fixture::BuildApeTag(options.apeTag).size());

    ComPtr<IInitializeWithStream> init;
    ASSERT_EQ(S_OK, shelltest::CreateHandler(shelltest::kPropertyHandlerClsid,
                                             IID_IInitializeWithStream, &init));
    ComPtr<IStream> file = shelltest::FileStream(path);
    ASSERT_TRUE(file);
    auto* counting = new shelltest::CountingStream(file.Get());
    LARGE_INTEGER start, end, frequency;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const HRESULT hr = init->Initialize(counting, STGM_READ);
    QueryPerformanceCounter(&end);
    const std::uint64_t read = counting->BytesRead();
    counting->Release();
    ASSERT_EQ(S_OK, hr);
    // The headers and the seek table take a few hundred bytes; the rest is the tag.
    EXPECT_LT(read, static_cast<std::uint64_t>(tagBytes) + 64 * 1024)
        << "of a file of " << size << " bytes";
    EXPECT_GE(read, static_cast<std::uint64_t>(tagBytes));
    std::printf("Initialize read %llu of %lld bytes (tag %lld) in %.2f ms\n",
                static_cast<unsigned long long>(read), static_cast<long long>(size),
                static_cast<long long>(tagBytes),
                1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                    static_cast<double>(frequency.QuadPart));
    ComPtr<IPropertyStore> store;
    ASSERT_EQ(S_OK, init.As(IID_IPropertyStore, &store));
    EXPECT_EQ(L"Long tag", shelltest::ReadAll(store.Get()).at("System.Title"));
    store.Reset();
    init.Reset();
    DeleteFileW(path.c_str());
}

}  // namespace
