// IAMExtendedSeeking on the source filter and the parser, as players that show chapters read
// it: a writer image with its cue sheet beside it, and one with the sheet in its tag, gives one
// marker a track, named "NN. Title"; a seek to a marker's time (converted from seconds as a player
// converts it) starts the stream exactly at the track's first block with the decoder's bytes;
// the current marker follows the position; a file without a sheet has none.
#include <string>
#include <vector>

#include "filter/am_extended_seeking.h"
#include "graph_support.h"

namespace {

using graphtest::SinkGraph;
using sinktest::SinkEvent;
using testsupport::ComPtr;

const graphtest::WriterFormat kFormat{2, 16, 44100, 6.0, 3990, 2000};
// The tracks' first blocks: 00:00:00, 00:02:10 (160 CD frames of 588 blocks), 00:04:37.
const std::uint32_t kFirstBlocks[] = {0, 160 * 588, 337 * 588};
const wchar_t* const kNames[] = {L"01. Opening", L"02. Caf\u00e9 Song", L"03."};

std::string Sheet(const std::string& file) {
    return "TITLE \"Disc\"\nFILE \"" + file +
           "\" WAVE\nTRACK 01 AUDIO\nTITLE \"Opening\"\nINDEX 01 00:00:00\n"
           "TRACK 02 AUDIO\nTITLE \"Caf\xC3\xA9 Song\"\nINDEX 00 00:02:00\nINDEX 01 00:02:10\n"
           "TRACK 03 AUDIO\nINDEX 01 00:04:37\n";
}

ComPtr<IAMExtendedSeeking> MarkersOf(IBaseFilter* filter) {
    ComPtr<IAMExtendedSeeking> markers;
    EXPECT_EQ(S_OK, filter->QueryInterface(__uuidof(IAMExtendedSeeking), markers.OutVoid()));
    return markers;
}

std::wstring Name(IAMExtendedSeeking* markers, long number) {
    BSTR name = nullptr;
    if (markers->GetMarkerName(number, &name) != S_OK)
        return L"<none>";
    std::wstring text(name, SysStringLen(name));
    SysFreeString(name);
    return text;
}

class MarkersTest : public testsupport::ModuleTest {
protected:
    // Every marker of the file at `path`, and a seek to each from a stopped graph.
    static void ExpectMarkersOfTheTracks(const std::wstring& path, SinkGraph& g) {
        const graphtest::Reference ref = graphtest::DecodeReference(path);
        ASSERT_TRUE(ref.ok && ref.intact);
        ComPtr<IAMExtendedSeeking> markers = MarkersOf(g.source.Get());
        ASSERT_TRUE(markers);
        long count = 0;
        ASSERT_EQ(S_OK, markers->get_MarkerCount(&count));
        ASSERT_EQ(3, count);
        long capabilities = 0;
        EXPECT_EQ(S_OK, markers->get_ExSeekCapabilities(&capabilities));
        EXPECT_NE(0, capabilities & AM_EXSEEK_MARKERSEEK);
        double time = -1;
        EXPECT_EQ(E_INVALIDARG, markers->GetMarkerTime(0, &time));
        EXPECT_EQ(E_INVALIDARG, markers->GetMarkerTime(4, &time));
        EXPECT_EQ(L"<none>", Name(markers.Get(), 4));
        // Backwards, so that every seek moves the stream somewhere else.
        for (long number = 3; number >= 1; number--) {
            SCOPED_TRACE(number);
            const std::uint32_t first = kFirstBlocks[number - 1];
            EXPECT_EQ(kNames[number - 1], Name(markers.Get(), number));
            ASSERT_EQ(S_OK, markers->GetMarkerTime(number, &time));
            // A player's conversion of the seconds to stream time.
            const auto start = static_cast<REFERENCE_TIME>(time * 10000000.0);
            ASSERT_EQ(S_OK, graphtest::SetState(g.control.Get(), State_Stopped));
            g.sink->Clear();
            ASSERT_EQ(S_OK, graphtest::SeekTo(g.seeking.Get(), start));
            long current = -1;
            EXPECT_EQ(S_OK, markers->get_CurrentMarker(&current));
            EXPECT_EQ(number, current);
            ASSERT_EQ(S_OK, graphtest::SetState(g.control.Get(), State_Running));
            ASSERT_TRUE(
                graphtest::WaitForEvent(g.events.Get(), EC_COMPLETE, graphtest::kTimeoutMs));
            const sinktest::SinkLog log = g.sink->Snapshot();
            const std::size_t from = graphtest::AfterLast(log, SinkEvent::NewSegment);
            ASSERT_NE(0u, from);
            EXPECT_TRUE(graphtest::CheckSegment(log, from, ref, first, start,
                                                static_cast<std::uint32_t>(ref.totalBlocks)));
        }
    }
};

TEST_F(MarkersTest, TheTracksOfASheetBesideTheImageAreMarkers) {
    const std::wstring path = graphtest::MakeWriterFile(kFormat, "markers-beside.ape");
    ASSERT_FALSE(path.empty());
    const std::string sheet = Sheet("markers-beside.wav");
    ASSERT_FALSE(graphtest::WriteTempFile("markers-beside.cue",
                                          std::vector<std::uint8_t>(sheet.begin(), sheet.end()))
                     .empty());
    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildSinkGraph(path, &g));
    ExpectMarkersOfTheTracks(path, g);
}

// The parser behind the system's file reader finds the sheet by the name the reader gives.
TEST_F(MarkersTest, TheParserFindsTheSheetByTheReadersFileName) {
    const std::wstring path = graphtest::MakeWriterFile(kFormat, "markers-parsed.ape");
    ASSERT_FALSE(path.empty());
    const std::string sheet = Sheet("markers-parsed.wav");
    ASSERT_FALSE(graphtest::WriteTempFile("markers-parsed.cue",
                                          std::vector<std::uint8_t>(sheet.begin(), sheet.end()))
                     .empty());
    ComPtr<IBaseFilter> reader = graphtest::FileReader(path);
    ASSERT_TRUE(reader);
    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildParserSinkGraph(reader.Get(), &g));
    ExpectMarkersOfTheTracks(path, g);
}

TEST_F(MarkersTest, TheTracksOfTheTagsSheetAreMarkers) {
    fixture::WriterOptions options;
    options.apeTag = {{"Cuesheet", Sheet("CDImage.wav")}};
    const std::wstring path = graphtest::MakeWriterFile(kFormat, "markers-tag.ape", options);
    ASSERT_FALSE(path.empty());
    SinkGraph g;
    ASSERT_TRUE(graphtest::BuildSinkGraph(path, &g));
    ExpectMarkersOfTheTracks(path, g);
}

TEST_F(MarkersTest, AFileWithoutASheetHasNoMarkers) {
    SinkGraph g;
    ASSERT_TRUE(
        graphtest::BuildSinkGraph(testsupport::RealFixture("v3990-l3000-stereo16.ape"), &g));
    ComPtr<IAMExtendedSeeking> markers = MarkersOf(g.source.Get());
    ASSERT_TRUE(markers);
    long count = -1, capabilities = 0, current = -1;
    EXPECT_EQ(S_OK, markers->get_MarkerCount(&count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(S_OK, markers->get_ExSeekCapabilities(&capabilities));
    EXPECT_EQ(AM_EXSEEK_CANSEEK, capabilities);
    EXPECT_EQ(E_FAIL, markers->get_CurrentMarker(&current));
    double time = -1;
    EXPECT_EQ(E_INVALIDARG, markers->GetMarkerTime(1, &time));
    EXPECT_EQ(E_POINTER, markers->get_MarkerCount(nullptr));
    double speed = 0;
    EXPECT_EQ(S_OK, markers->get_PlaybackSpeed(&speed));
    EXPECT_EQ(1.0, speed);
}

}  // namespace
