// The source's metadata (IMFGetService → IMFMetadataProvider → IMFMetadata): the tag's texts
// under Media Foundation's names, by the rules the DirectShow filters' IAMMediaContent follows
// (UTF-8, a list joined by "; ", binary items and locators never text, the length capped),
// for the real files as their tags say, an ID3v1 tag, and a tag of the fixture writer.
#include <string>
#include <vector>

#include "mf_support.h"
#include "writer/lib/tag_writer.h"

namespace {

using mftest::ComPtr;

class MetadataTest : public mftest::MfTest {};

// The names are kept apart from the texts because a name is recorded before its value is read, and
// a value that is not a string adds no entry to properties.
struct Metadata {
    std::vector<std::wstring> names;                                // GetAllPropertyNames
    std::vector<std::pair<std::wstring, std::wstring>> properties;  // name, text
};

// Reads the whole metadata of `source` as a player does.
Metadata ReadMetadata(IMFMediaSource* source) {
    Metadata m;
    ComPtr<IMFMetadataProvider> provider;
    ComPtr<IMFPresentationDescriptor> pd;
    ComPtr<IMFMetadata> metadata;
    // The checks here report without stopping, as the function returns a value. Each pointer is
    // therefore tested before use, and a failure gives back whatever was read so far.
    EXPECT_EQ(S_OK, MFGetService(source, MF_METADATA_PROVIDER_SERVICE, IID_IMFMetadataProvider,
                                 provider.OutVoid()));
    EXPECT_EQ(S_OK, source->CreatePresentationDescriptor(pd.Out()));
    if (!provider || !pd)
        return m;
    // Stream identifier 0 asks for the metadata of the whole presentation and not of a single
    // stream.
    EXPECT_EQ(S_OK, provider->GetMFMetadata(pd.Get(), 0, 0, metadata.Out()));
    if (!metadata)
        return m;
    PROPVARIANT names;
    PropVariantInit(&names);
    EXPECT_EQ(S_OK, metadata->GetAllPropertyNames(&names));
    // This holds for a file without a tag as well: the provider must give an empty vector of
    // strings, not an empty variant.
    EXPECT_EQ(VT_VECTOR | VT_LPWSTR, names.vt);
    // The type is tested again in the loop condition because the check above does not stop the
    // run, and the union may be read as a string vector only if it is one.
    for (ULONG i = 0; names.vt == (VT_VECTOR | VT_LPWSTR) && i < names.calpwstr.cElems; i++) {
        m.names.push_back(names.calpwstr.pElems[i]);
        PROPVARIANT value;
        PropVariantInit(&value);
        EXPECT_EQ(S_OK, metadata->GetProperty(names.calpwstr.pElems[i], &value));
        EXPECT_EQ(VT_LPWSTR, value.vt);
        if (value.vt == VT_LPWSTR)
            m.properties.emplace_back(names.calpwstr.pElems[i], value.pwszVal);
        PropVariantClear(&value);
    }
    // Frees the name array and its strings, so it has to come after the loop; the names and texts
    // kept in m are copies.
    PropVariantClear(&names);
    PROPVARIANT missing;
    PropVariantInit(&missing);
    // Runs for each file read, so no test file may carry a composer. The write below must be
    // refused, as the metadata is read-only.
    EXPECT_EQ(MF_E_PROPERTY_NOT_FOUND, metadata->GetProperty(L"WM/Composer", &missing));
    EXPECT_EQ(E_ACCESSDENIED, metadata->SetProperty(L"Title", &missing));
    return m;
}

std::wstring Property(const Metadata& m, const wchar_t* name) {
    for (const auto& p : m.properties)
        if (p.first == name)
            return p.second;
    return L"<none>";
}

// If the source does not open, the result is empty, which looks like a file without tags; the
// failed check above tells the two apart. The source is shut down only after the metadata has been
// copied out.
Metadata MetadataOf(const std::wstring& path) {
    ComPtr<IMFMediaSource> source;
    EXPECT_EQ(S_OK, mftest::SourceFromUrl(path, &source));
    if (!source)
        return {};
    Metadata m = ReadMetadata(source.Get());
    source->Shutdown();
    return m;
}

TEST_F(MetadataTest, RealFilesAsTheirTagsSay) {
    const Metadata l5000 = MetadataOf(testsupport::RealFixture("v3990-l5000-stereo16.ape"));
    EXPECT_EQ(L"Sinner's Prayer", Property(l5000, L"Title"));
    EXPECT_EQ(L"Beth Hart & Joe Bonamassa", Property(l5000, L"Author"));

    // The APE tag before the ID3v1 tag: 2048 letters "x" each, up to the cap of 1024 (the
    // ID3v1 tag holds 30 of them).
    const Metadata both =
        MetadataOf(testsupport::RealFixture("v3990-l3000-stereo16-apetag-id3v1.ape"));
    const std::wstring capped(1024, L'x');
    EXPECT_EQ(capped, Property(both, L"Title"));
    EXPECT_EQ(capped, Property(both, L"Author"));
    EXPECT_EQ(capped, Property(both, L"WM/AlbumTitle"));

    // The names other taggers give the album artist: "ALBUMARTIST" stands in for "Album
    // Artist"; the year and the track as their numbers ("2011-09-27", "1/10").
    const Metadata mono = MetadataOf(testsupport::RealFixture("v3990-l2000-mono24-48k.ape"));
    EXPECT_EQ(L"Album Artist", Property(mono, L"WM/AlbumArtist"));
    EXPECT_EQ(L"2011", Property(l5000, L"WM/Year"));
    EXPECT_EQ(L"1", Property(l5000, L"WM/TrackNumber"));

    // No tag, no properties.
    EXPECT_TRUE(MetadataOf(testsupport::RealFixture("v3990-l3000-stereo16.ape")).names.empty());
}

// A writer file with an APE tag and then an ID3v1 tag: the APE tag's values; with the ID3v1
// tag alone, its title stands in.
TEST_F(MetadataTest, AnApeTagBeforeAnId3v1TagIsTheOneRead) {
    const graphtest::WriterFormat format = {2, 16, 44100, 0.2, 3990, 2000};
    const Metadata both = MetadataOf(
        graphtest::MakeWriterFile(format, "mf-tags-both.ape", graphtest::ApeTagThenId3v1(true)));
    EXPECT_EQ(graphtest::AsciiText(graphtest::kTaggedTitle), Property(both, L"Title"));
    EXPECT_EQ(graphtest::AsciiText(graphtest::kTaggedArtist), Property(both, L"Author"));

    fixture::WriterOptions id3Only;
    id3Only.id3v1 = true;
    id3Only.id3v1Title = "Only an ID3v1 tag";
    const Metadata id3 = MetadataOf(graphtest::MakeWriterFile(format, "mf-tags-id3.ape", id3Only));
    EXPECT_EQ(L"Only an ID3v1 tag", Property(id3, L"Title"));
    EXPECT_EQ(L"<none>", Property(id3, L"Author"));
}

TEST_F(MetadataTest, EveryNameByTheTagsTextRules) {
    const std::uint32_t binary = 1u << 1;
    const std::uint32_t locator = 2u << 1;
    const std::string longTitle(3000, 'T');
    const std::vector<fixture::ApeTagItem> items = {
        {"Title", longTitle},
        {"Artist", std::string("First\0Second", 12)},
        {"Album", "Caf\xC3\xA9 \xE2\x9C\x93"},
        {"Album Artist", "Both"},
        {"Year", "(p) 1999-05-01"},
        {"Track", "3/12"},
        {"Genre", "Blues"},
        {"Copyright", "http://example.net/", locator},
        {"Comment", "not text", binary},
    };
    fixture::Bytes file = graphtest::WriterBytes({2, 16, 44100, 0.2, 3990, 2000});
    ASSERT_FALSE(file.empty());
    const fixture::Bytes tag = fixture::BuildApeTagItems(items);
    file.insert(file.end(), tag.begin(), tag.end());
    const std::wstring path = graphtest::WriteTempFile("mf-tags.ape", file);
    const Metadata m = MetadataOf(path);
    EXPECT_EQ((std::vector<std::wstring>{L"Title", L"Author", L"WM/AlbumTitle", L"WM/AlbumArtist",
                                         L"WM/Year", L"WM/TrackNumber", L"WM/Genre"}),
              m.names)
        << "a locator and a binary item are not text";
    EXPECT_EQ(std::wstring(1024, L'T'), Property(m, L"Title")) << "capped at 1024 units";
    EXPECT_EQ(L"First; Second", Property(m, L"Author"));
    EXPECT_EQ(L"Caf\u00e9 \u2713", Property(m, L"WM/AlbumTitle"));
    EXPECT_EQ(L"Both", Property(m, L"WM/AlbumArtist"));
    EXPECT_EQ(L"1999", Property(m, L"WM/Year"));
    EXPECT_EQ(L"3", Property(m, L"WM/TrackNumber")) << "the number the text starts with";
    EXPECT_EQ(L"Blues", Property(m, L"WM/Genre"));
}

}  // namespace
