// Damage: a writer file whose frames fail their check plays on, each failed frame reported
// on its samples (our attribute, the frame's index) and once as the source's event (also
// through the media session to the application); a truncated file and a stream whose reads
// fail end with an error or the end of the stream, never a hang.
#include <climits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mf_support.h"
#include "player_session.h"
#include "quillfen/ape_events.h"

namespace {

using mftest::ComPtr;
using mftest::SourceDriver;

const graphtest::WriterFormat kFormat = {2, 16, 44100, 1.0, 3990, 2000};
constexpr std::int32_t kBlocksPerFrame = 8192;

class DamageTest : public mftest::MfTest {};

// The frames of our events among `events`, in order.
std::vector<ULONG> DamagedEvents(const std::vector<mftest::Event>& events) {
    std::vector<ULONG> frames;
    for (const mftest::Event& e : events)
        if (e.type == MEExtendedType && IsEqualGUID(e.extended, MF_APE_DAMAGED_FRAME) &&
            e.value.vt == VT_UI4)
            frames.push_back(e.value.ulVal);
    return frames;
}

TEST_F(DamageTest, EachFailedFrameIsReportedAndPlayingGoesOn) {
    const struct {
        const char* what;
        std::vector<int> damaged;
    } cases[] = {
        {"a sound file", {}},
        {"a middle frame", {2}},
        {"the first and the short last frame", {0, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring path =
            graphtest::MakeDamagedWriterFile(kFormat, kBlocksPerFrame, "mf-damaged.ape", c.damaged);
        ASSERT_FALSE(path.empty());
        const graphtest::Reference ref = graphtest::DecodeReference(path);
        ASSERT_TRUE(ref.ok);
        ASSERT_EQ(c.damaged.empty(), ref.intact);
        ComPtr<IMFMediaSource> source;
        ASSERT_EQ(S_OK, mftest::SourceFromUrl(path, &source));
        graphtest::Bounded(mftest::kTimeoutMs, [&] {
            SourceDriver d(source.Get());
            ASSERT_EQ(S_OK, d.Start(-1));
            ASSERT_TRUE(d.Pull());
            ASSERT_TRUE(d.ended);
            ASSERT_TRUE(d.WaitSource(MEEndOfPresentation));
            // Every block as the codec delivers it, the damaged frames' too.
            std::vector<std::uint8_t> bytes;
            std::set<int> marked;
            std::int64_t block = 0;
            for (const mftest::Sample& s : d.samples) {
                bytes.insert(bytes.end(), s.bytes.begin(), s.bytes.end());
                const std::int64_t blocks = static_cast<std::int64_t>(s.bytes.size()) / 4;
                if (s.damagedFrame >= 0) {
                    marked.insert(static_cast<int>(s.damagedFrame));
                    // The sample holds blocks of the frame it names.
                    EXPECT_LE(s.damagedFrame * kBlocksPerFrame, block + blocks - 1);
                    EXPECT_GT((s.damagedFrame + 1) * kBlocksPerFrame, block);
                }
                block += blocks;
            }
            EXPECT_TRUE(bytes == ref.pcm);
            EXPECT_EQ(std::set<int>(c.damaged.begin(), c.damaged.end()), marked);
            const std::vector<ULONG> expected(c.damaged.begin(), c.damaged.end());
            EXPECT_EQ(expected, DamagedEvents(d.sourceEvents));
            // A seek into a damaged frame reports it again.
            if (!c.damaged.empty()) {
                d.sourceEvents.clear();
                d.samples.clear();
                d.ended = false;
                ASSERT_EQ(S_OK, d.Start(mftest::TimeOfBlock(c.damaged[0] * kBlocksPerFrame + 10,
                                                            kFormat.sampleRate)));
                ASSERT_TRUE(d.Pull(3));
                // The frame's event is queued with its samples; it is waited for, not assumed.
                std::vector<ULONG> again;
                mftest::Event e;
                while (again.empty() && d.NextSourceEvent(&e, 10000)) {
                    d.sourceEvents.push_back(e);
                    again = DamagedEvents(d.sourceEvents);
                }
                ASSERT_FALSE(again.empty());
                EXPECT_EQ(static_cast<ULONG>(c.damaged[0]), again.front());
            }
            EXPECT_EQ(S_OK, source->Shutdown());
        });
    }
}

TEST_F(DamageTest, TheSessionPassesTheEventsToTheApplication) {
    const std::wstring path =
        graphtest::MakeDamagedWriterFile(kFormat, kBlocksPerFrame, "mf-session-damaged.ape", {3});
    ASSERT_FALSE(path.empty());
    graphtest::Bounded(mftest::kTimeoutMs, [&] {
        player::MfPlayback p;
        ASSERT_EQ(S_OK, player::OpenMfPlayback(path, &p));
        PROPVARIANT start;
        PropVariantInit(&start);
        ASSERT_EQ(S_OK, p.session->Start(&GUID_NULL, &start));
        std::vector<ULONG> frames;
        const DWORD begin = GetTickCount();
        MediaEventType type = MEUnknown;
        while (type != MESessionEnded && GetTickCount() - begin < 20000) {
            HRESULT status = S_OK;
            GUID extended = GUID_NULL;
            PROPVARIANT value;
            PropVariantInit(&value);
            if (player::NextSessionEvent(p.session, 200, &type, &status, &extended, &value) &&
                type == MEExtendedType && IsEqualGUID(extended, MF_APE_DAMAGED_FRAME) &&
                value.vt == VT_UI4)
                frames.push_back(value.ulVal);
            PropVariantClear(&value);
        }
        EXPECT_EQ(MESessionEnded, type);
        EXPECT_EQ(std::vector<ULONG>{3}, frames);
        player::CloseMfPlayback(&p);
    });
}

TEST_F(DamageTest, TruncatedFilesAndFailingReadsEndCleanly) {
    const std::vector<std::uint8_t> whole =
        graphtest::ReadBytes(testsupport::RealFixture("v3990-l2000-mono24-48k.ape"));
    ASSERT_EQ(796187u, whole.size());
    const struct {
        const char* what;
        std::size_t keep;        // bytes of the file kept
        LONGLONG failAfterOpen;  // then reads past this fail (LLONG_MAX: never)
    } cases[] = {
        {"cut in its second frame", 300000, LLONG_MAX},
        {"cut in its last frame", 700000, LLONG_MAX},
        {"reads failing from its second frame on", whole.size(), 300000},
        {"every read failing once open", whole.size(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> bytes(whole.begin(),
                                              whole.begin() + static_cast<std::ptrdiff_t>(c.keep));
        auto failAt = std::make_shared<volatile LONGLONG>(LLONG_MAX);
        ComPtr<IMFByteStream> stream;
        ASSERT_EQ(S_OK, mftest::MemoryByteStream(bytes, failAt, &stream));
        ComPtr<IMFMediaSource> source;
        const HRESULT opened = mftest::SourceFromHandler(stream.Get(), nullptr, &source);
        if (FAILED(opened))
            continue;  // refusing to open is an end too
        *failAt = c.failAfterOpen;
        graphtest::Bounded(mftest::kTimeoutMs, [&] {
            SourceDriver d(source.Get());
            const HRESULT started = d.Start(-1);
            if (FAILED(started))
                return;  // the start itself failed: the pipeline is told so
            ASSERT_TRUE(d.Pull()) << "a request was refused";
            EXPECT_TRUE(d.ended);
            std::size_t bytesOut = 0;
            for (const mftest::Sample& s : d.samples) bytesOut += s.bytes.size();
            EXPECT_LE(bytesOut, 720000u);
            // What could not be read is not passed off as the audio: a frame is reported
            // damaged, or the source reports an error.
            mftest::Event e;
            while (d.NextSourceEvent(&e, 100)) d.sourceEvents.push_back(e);
            bool reported = !DamagedEvents(d.sourceEvents).empty();
            for (const mftest::Event& event : d.sourceEvents)
                reported = reported || event.type == MEError;
            EXPECT_TRUE(reported);
        });
        source->Shutdown();
    }
}

}  // namespace
