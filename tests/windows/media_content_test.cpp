// IAMMediaContent on the filter, as a player reads it for its title bar: the real files' tags,
// an ID3v1 tag, non-ASCII text to the exact UTF-16, every property of a file that has none,
// a link file's own tag, bad tag items (binary, not UTF-8, far too long), new BSTRs on every
// call, and the properties by name through IDispatch.
#include <qnetwork.h>

#include <string>
#include <vector>

#include "graph_support.h"
#include "writer/lib/link_file_writer.h"
#include "writer/lib/tag_writer.h"

namespace {

using testsupport::ComPtr;
using testsupport::RealFixture;

using Getter = decltype(&IAMMediaContent::get_Title);

const struct {
    const char* name;
    Getter get;
} kProperties[] = {
    {"AuthorName", &IAMMediaContent::get_AuthorName},
    {"Title", &IAMMediaContent::get_Title},
    {"Rating", &IAMMediaContent::get_Rating},
    {"Description", &IAMMediaContent::get_Description},
    {"Copyright", &IAMMediaContent::get_Copyright},
    {"BaseURL", &IAMMediaContent::get_BaseURL},
    {"LogoURL", &IAMMediaContent::get_LogoURL},
    {"LogoIconURL", &IAMMediaContent::get_LogoIconURL},
    {"WatermarkURL", &IAMMediaContent::get_WatermarkURL},
    {"MoreInfoURL", &IAMMediaContent::get_MoreInfoURL},
    {"MoreInfoBannerImage", &IAMMediaContent::get_MoreInfoBannerImage},
    {"MoreInfoBannerURL", &IAMMediaContent::get_MoreInfoBannerURL},
    {"MoreInfoText", &IAMMediaContent::get_MoreInfoText},
};

// Stands for VFW_E_NOT_FOUND in the results, so a missing property compares like ordinary text and
// stays distinct from "<failed>" and "<no interface>".
const std::wstring kNotFound = L"<not found>";

// Reports a failed query without stopping the test, since gtest's ASSERT macros cannot be used in
// a function that returns a value. The result may then be null, so callers check it.
ComPtr<IAMMediaContent> ContentOf(IBaseFilter* filter) {
    ComPtr<IAMMediaContent> content;
    EXPECT_EQ(S_OK, filter->QueryInterface(__uuidof(IAMMediaContent), content.OutVoid()));
    return content;
}

// A property's text, or kNotFound for VFW_E_NOT_FOUND (which must leave no string behind).
std::wstring Read(IAMMediaContent* content, Getter get) {
    // The pointer starts as junk instead of null, so the null check below proves that the getter
    // cleared it.
    BSTR value = reinterpret_cast<BSTR>(1);
    const HRESULT hr = (content->*get)(&value);
    if (hr == VFW_E_NOT_FOUND) {
        EXPECT_EQ(nullptr, value);
        return kNotFound;
    }
    EXPECT_EQ(S_OK, hr);
    // After a failure the pointer may still be the junk value 1, so it is neither read nor freed
    // here.
    if (FAILED(hr) || value == nullptr)
        return L"<failed>";
    // The length comes from the BSTR's own prefix and not from the first zero, so a stray zero
    // inside the text would show up in the comparison. The text is copied before the string is
    // freed.
    std::wstring text(value, SysStringLen(value));
    SysFreeString(value);
    return text;
}

// The text of every property of the filter on `path`, in kProperties' order.
std::vector<std::wstring> AllProperties(const std::wstring& path) {
    // Stays empty when the filter cannot be loaded, which is why tests assert the size before they
    // index into it.
    std::vector<std::wstring> texts;
    ComPtr<IBaseFilter> filter = testsupport::LoadedFilter(path);
    if (!filter)
        return texts;
    ComPtr<IAMMediaContent> content = ContentOf(filter.Get());
    for (const auto& p : kProperties)
        texts.push_back(content ? Read(content.Get(), p.get) : L"<no interface>");
    return texts;
}

// On Windows wchar_t is 16 bits wide, so each UTF-16 unit is copied across unchanged and the two
// halves of a surrogate pair stay two units.
std::wstring Wide(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}

const graphtest::WriterFormat kShort = {2, 16, 44100, 0.2, 3990, 2000};

class MediaContentTest : public testsupport::ModuleTest {};

TEST_F(MediaContentTest, RealFilesAnswerFromTheirTags) {
    enum { Author = 0, Title = 1, Description = 3, Copyright = 4 };
    struct Case {
        const char* file;
        std::wstring author, title, description, copyright;
    };
    const Case cases[] = {
        {"v3990-l5000-stereo16.ape", L"Beth Hart & Joe Bonamassa", L"Sinner's Prayer", kNotFound,
         kNotFound},
        {"v3990-l2000-mono24-48k.ape", L"Artist", L"Title", L"this is comment", kNotFound},
        // The APE tag before the ID3v1 tag: 2048 letters, up to the cap of 1024.
        {"v3990-l3000-stereo16-apetag-id3v1.ape", std::wstring(1024, L'x'),
         std::wstring(1024, L'x'), kNotFound, kNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<std::wstring> texts = AllProperties(RealFixture(c.file));
        ASSERT_EQ(std::size(kProperties), texts.size());
        EXPECT_EQ(c.author, texts[Author]);
        EXPECT_EQ(c.title, texts[Title]);
        EXPECT_EQ(c.description, texts[Description]);
        EXPECT_EQ(c.copyright, texts[Copyright]);
    }
}

// A writer file with an APE tag and then an ID3v1 tag: the APE tag's values, not the ID3v1
// tag's; with the ID3v1 tag alone, its title stands in.
TEST_F(MediaContentTest, AnApeTagBeforeAnId3v1TagIsTheOneRead) {
    enum { Author = 0, Title = 1 };
    const std::wstring both =
        graphtest::MakeWriterFile(kShort, "content-both.ape", graphtest::ApeTagThenId3v1(true));
    ASSERT_FALSE(both.empty());
    const std::vector<std::wstring> texts = AllProperties(both);
    ASSERT_EQ(std::size(kProperties), texts.size());
    EXPECT_EQ(graphtest::AsciiText(graphtest::kTaggedTitle), texts[Title]);
    EXPECT_EQ(graphtest::AsciiText(graphtest::kTaggedArtist), texts[Author]);

    fixture::WriterOptions id3Only;
    id3Only.id3v1 = true;
    id3Only.id3v1Title = "Only an ID3v1 tag";
    const std::vector<std::wstring> id3 =
        AllProperties(graphtest::MakeWriterFile(kShort, "content-id3.ape", id3Only));
    ASSERT_EQ(std::size(kProperties), id3.size());
    EXPECT_EQ(L"Only an ID3v1 tag", id3[Title]);
    EXPECT_EQ(kNotFound, id3[Author]);
}

TEST_F(MediaContentTest, EveryPropertyFromItsTagItemOrNotFound) {
    // Non-ASCII UTF-8 in the title and artist: accents, CJK, and a character beyond the
    // 16-bit range (a surrogate pair in UTF-16).
    fixture::WriterOptions options;
    // The item keys are not the property names: artist feeds AuthorName, Comment feeds
    // Description, File feeds BaseURL, Related feeds MoreInfoURL and Abstract feeds MoreInfoText.
    // The lower-case "artist" also shows that keys are matched without case, and Album must not
    // surface under any property.
    options.apeTag = {{"Title", "Caf\xC3\xA9 \xE6\x9E\x97 \xF0\x9F\x8E\xB5"},
                      {"artist", "\xC3\x89milie \xC3\x98rsted"},
                      {"Comment", "a comment"},
                      {"Copyright", "(c) 2024 someone"},
                      {"File", "http://example.invalid/song.ape"},
                      {"Related", "http://example.invalid/more"},
                      {"Abstract", "a summary"},
                      {"Album", "not a property"}};
    const std::wstring path = graphtest::MakeWriterFile(kShort, "content-all.ape", options);
    ASSERT_FALSE(path.empty());
    // One entry for each property in kProperties' order, so entry 5 is BaseURL and entry 12 is
    // MoreInfoText. The properties without a tag item must say so and not borrow a neighbour's
    // text.
    const std::vector<std::wstring> expected = {
        Wide(u"\u00C9milie \u00D8rsted"),
        Wide(u"Caf\u00E9 \u6797 \U0001F3B5"),
        kNotFound,
        L"a comment",
        L"(c) 2024 someone",
        L"http://example.invalid/song.ape",
        kNotFound,
        kNotFound,
        kNotFound,
        L"http://example.invalid/more",
        kNotFound,
        kNotFound,
        L"a summary",
    };
    const std::vector<std::wstring> texts = AllProperties(path);
    ASSERT_EQ(expected.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); i++)
        EXPECT_EQ(expected[i], texts[i]) << kProperties[i].name;
    // The title's units are C, a, f, é, space, the CJK character, space, then the pair at 7 and 8.
    // U+1F3B5 less 0x10000 is 0xF3B5; its upper ten bits, 0x3C, added to 0xD800 give 0xD83C.
    EXPECT_EQ(0xD83C, texts[1].at(7)) << "the high half of the pair";

    // A file without any tag: every property is missing.
    for (const std::wstring& text : AllProperties(RealFixture("v3990-l3000-stereo16.ape")))
        EXPECT_EQ(kNotFound, text);
}

TEST_F(MediaContentTest, LinkFileShowsItsOwnTag) {
    fixture::WriterOptions options;
    options.apeTag = {{"Title", "The whole image"}, {"Artist", "Image artist"}};
    ASSERT_FALSE(graphtest::MakeWriterFile(kShort, "content-image.ape", options).empty());
    // The link refers to the image by the name it was written under above, so the two names must
    // stay equal.
    fixture::Bytes link = fixture::BuildLinkFile("content-image.ape", 100, 5000);
    const fixture::Bytes tag = fixture::BuildApeTag({{"Title", "Track one"}});
    // The tag goes after the link's own bytes, at the end of the file, as it would after the audio
    // of a whole file.
    link.insert(link.end(), tag.begin(), tag.end());
    const std::vector<std::wstring> texts =
        AllProperties(graphtest::WriteTempFile("content-track.apl", link));
    ASSERT_EQ(std::size(kProperties), texts.size());
    // Both files have a Title, so this shows which one wins. The artist below is in the image's
    // tag alone and must not fill the gap.
    EXPECT_EQ(L"Track one", texts[1]);
    EXPECT_EQ(kNotFound, texts[0]) << "the image's artist is not the track's";
}

TEST_F(MediaContentTest, BadItemsGiveNoGarbage) {
    fixture::Bytes file = graphtest::WriterBytes(kShort);
    ASSERT_FALSE(file.empty());
    const fixture::Bytes tag = fixture::BuildApeTagItems({
        {"Title", std::string("\x89PNG\r\n\x1A\n\0\0", 10), 2},  // binary: not text
        {"Artist",
         "ok\xC3(\xFF"
         "end",
         0},                                         // not UTF-8: ANSI
        {"Comment", std::string(100000, 'c'), 0},    // far too long
        {"Copyright", std::string("\0\0\0", 3), 0},  // nothing but zeros
    });
    file.insert(file.end(), tag.begin(), tag.end());
    const std::vector<std::wstring> texts =
        AllProperties(graphtest::WriteTempFile("content-bad.ape", file));
    ASSERT_EQ(std::size(kProperties), texts.size());
    EXPECT_EQ(kNotFound, texts[1]);
    // Not UTF-8: read in the ANSI code page (Windows-1252 here).
    EXPECT_EQ(std::wstring(L"ok\u00C3(\u00FFend"), texts[0]);
    EXPECT_EQ(std::wstring(1024, L'c'), texts[3]) << "cut at 1,024 characters";
    EXPECT_EQ(kNotFound, texts[4]);
}

TEST_F(MediaContentTest, EachCallHandsOutANewString) {
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, testsupport::CreateFilterFromModule(&filter));
    ComPtr<IAMMediaContent> content = ContentOf(filter.Get());
    ASSERT_TRUE(content);
    // Before a file is loaded there is no tag.
    EXPECT_EQ(kNotFound, Read(content.Get(), &IAMMediaContent::get_Title));
    // The null pointer is reported ahead of the missing tag: with no file loaded, a valid pointer
    // got VFW_E_NOT_FOUND just above.
    EXPECT_EQ(E_POINTER, content->get_Title(nullptr));

    ComPtr<IFileSourceFilter> source;
    ASSERT_EQ(S_OK, filter.As(IID_IFileSourceFilter, &source));
    const std::wstring path = RealFixture("v3990-l5000-stereo16.ape");
    // The content interface was obtained before this load and is not queried again, so it has to
    // pick up the new file's tag.
    ASSERT_EQ(S_OK, source->Load(path.c_str(), nullptr));
    BSTR first = nullptr;
    BSTR second = nullptr;
    ASSERT_EQ(S_OK, content->get_Title(&first));
    ASSERT_EQ(S_OK, content->get_Title(&second));
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    // This compares the two addresses, not the texts, which are equal.
    EXPECT_NE(first, second);
    // SysStringLen reads the length prefix, so this also shows that the result is a real BSTR and
    // not a bare wide string.
    EXPECT_EQ(15u, SysStringLen(first));
    EXPECT_STREQ(L"Sinner's Prayer", second);
    // The caller owns each one; changing one leaves the other.
    first[0] = L'W';
    EXPECT_STREQ(L"Sinner's Prayer", second);
    SysFreeString(first);
    SysFreeString(second);
}

TEST_F(MediaContentTest, DispatchServesThePropertiesByName) {
    ComPtr<IBaseFilter> filter = testsupport::LoadedFilter(RealFixture("v3990-l5000-stereo16.ape"));
    ASSERT_TRUE(filter);
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(S_OK, filter.As(IID_IDispatch, &dispatch));
    UINT count = 7;
    EXPECT_EQ(E_NOTIMPL, dispatch->GetTypeInfoCount(&count));
    // Junk again, so that the null check shows the out pointer is cleared even though the call is
    // not implemented.
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(E_NOTIMPL, dispatch->GetTypeInfo(0, 0, &info));
    EXPECT_EQ(nullptr, info);

    auto idOf = [&](const wchar_t* name, DISPID* id) {
        LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
        return dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, id);
    };
    // With args at 1 the call passes a single empty variant, enough to give a getter one argument
    // too many. No named arguments are passed.
    auto get = [&](DISPID id, WORD flags, UINT args, VARIANT* result, EXCEPINFO* error) {
        VARIANT arg;
        VariantInit(&arg);
        DISPPARAMS params = {args > 0 ? &arg : nullptr, nullptr, args, 0};
        return dispatch->Invoke(id, IID_NULL, 0, flags, &params, result, error, nullptr);
    };

    // The ids are looked up by name and not written as numbers, so the test does not depend on how
    // they are assigned.
    DISPID title = 0;
    DISPID author = 0;
    DISPID rating = 0;
    ASSERT_EQ(S_OK, idOf(L"title", &title)) << "names are matched without case";
    ASSERT_EQ(S_OK, idOf(L"AuthorName", &author));
    ASSERT_EQ(S_OK, idOf(L"Rating", &rating));
    EXPECT_NE(title, author);
    // Starts at 0, so DISPID_UNKNOWN can only be there if the failed lookup wrote it.
    DISPID none = 0;
    EXPECT_EQ(DISP_E_UNKNOWNNAME, idOf(L"Album", &none));
    EXPECT_EQ(DISPID_UNKNOWN, none);

    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(S_OK, get(title, DISPATCH_PROPERTYGET, 0, &result, nullptr));
    ASSERT_EQ(VT_BSTR, result.vt);
    EXPECT_STREQ(L"Sinner's Prayer", result.bstrVal);
    // Frees the string and resets the variant to VT_EMPTY, so it can be reused for the next call
    // and the later VT_EMPTY check starts from a known state.
    VariantClear(&result);
    // Automation clients whose syntax cannot tell a method from a property pass both flags, so the
    // getter must accept the combination.
    ASSERT_EQ(S_OK, get(author, DISPATCH_METHOD | DISPATCH_PROPERTYGET, 0, &result, nullptr));
    EXPECT_STREQ(L"Beth Hart & Joe Bonamassa", result.bstrVal);
    VariantClear(&result);

    // A property the tag does not have fails as automation fails: an exception with the code.
    EXCEPINFO error = {};
    EXPECT_EQ(DISP_E_EXCEPTION, get(rating, DISPATCH_PROPERTYGET, 0, &result, &error));
    // Invoke's own return value says only that an exception was raised; the getter's code travels
    // in scode.
    EXPECT_EQ(VFW_E_NOT_FOUND, error.scode);
    EXPECT_EQ(VT_EMPTY, result.vt);
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, get(99, DISPATCH_PROPERTYGET, 0, &result, nullptr));
    // The id is valid but the properties are read-only, so a put is answered like an unknown
    // member.
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, get(title, DISPATCH_PROPERTYPUT, 0, &result, nullptr));
    EXPECT_EQ(DISP_E_BADPARAMCOUNT, get(title, DISPATCH_PROPERTYGET, 1, &result, nullptr));
}

}  // namespace
