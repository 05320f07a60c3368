// The system's media session plays our source through the system's audio renderer (the
// topology the player builds: Wine puts its resampler in between): a real file to
// MESessionEnded with the format, duration and title the player shows, and a pause and a
// resume on the way to the end.
#include <string>
#include <vector>

#include "mf_support.h"
#include "player_session.h"
#include "quillfen/ape_events.h"

namespace {

class MediaSessionTest : public mftest::MfTest {};

// Waits for the session event `wanted` (at most timeoutMs); the types of the events on the
// way, and the frames of our damaged-frame events among them, are kept.
struct SessionLog {
    std::vector<MediaEventType> types;
    std::vector<ULONG> damagedFrames;
    HRESULT failure = S_OK;
};
bool WaitFor(IMFMediaSession* session, MediaEventType wanted, DWORD timeoutMs, SessionLog* log) {
    const DWORD begin = GetTickCount();
    while (GetTickCount() - begin < timeoutMs) {
        MediaEventType type = MEUnknown;
        HRESULT status = S_OK;
        GUID extended = GUID_NULL;
        PROPVARIANT value;
        PropVariantInit(&value);
        if (!player::NextSessionEvent(session, 200, &type, &status, &extended, &value))
            continue;
        log->types.push_back(type);
        if (type == MEExtendedType && IsEqualGUID(extended, MF_APE_DAMAGED_FRAME) &&
            value.vt == VT_UI4)
            log->damagedFrames.push_back(value.ulVal);
        PropVariantClear(&value);
        if (FAILED(status) && log->failure == S_OK)
            log->failure = status;
        if (type == wanted)
            return true;
        if (type == MEError)
            return false;
    }
    return false;
}

LONGLONG ClockTime(IMFMediaSession* session) {
    testsupport::ComPtr<IMFClock> clock;
    testsupport::ComPtr<IMFPresentationClock> presentation;
    LONGLONG time = -1;
    if (SUCCEEDED(session->GetClock(clock.Out())) &&
        SUCCEEDED(clock.As(IID_IMFPresentationClock, &presentation)))
        presentation->GetTime(&time);
    return time;
}

HRESULT StartAt(IMFMediaSession* session, LONGLONG time) {
    PROPVARIANT position;
    PropVariantInit(&position);
    if (time >= 0) {
        position.vt = VT_I8;
        position.hVal.QuadPart = time;
    }
    return session->Start(&GUID_NULL, &position);
}

TEST_F(MediaSessionTest, PlaysARealFileToTheEnd) {
    graphtest::Bounded(mftest::kTimeoutMs, [] {
        player::MfPlayback p;
        ASSERT_EQ(S_OK,
                  player::OpenMfPlayback(testsupport::RealFixture("v3990-l5000-stereo16.ape"), &p));
        EXPECT_EQ(44100u, p.format.nSamplesPerSec);
        EXPECT_EQ(2u, p.format.nChannels);
        EXPECT_EQ(16u, p.format.wBitsPerSample);
        EXPECT_EQ(21229931, p.duration);
        EXPECT_EQ(L"Sinner's Prayer", p.title);
        SessionLog log;
        ASSERT_EQ(S_OK, StartAt(p.session, -1));
        EXPECT_TRUE(WaitFor(p.session, MESessionEnded, 20000, &log)) << std::hex << log.failure;
        EXPECT_EQ(S_OK, log.failure);
        EXPECT_TRUE(log.damagedFrames.empty());
        player::CloseMfPlayback(&p);
    });
}

// Wine 8's session does not seek ("Seeking is not implemented" while started or paused, and
// after a stop it starts again but never ends, with its own sources too), so a session's
// seek is not shown here; the source's seeking is shown through the source reader.
TEST_F(MediaSessionTest, PausesAndResumesAndPlaysOnToTheEnd) {
    const std::wstring path =
        graphtest::MakeWriterFile({2, 16, 44100, 3.0, 3990, 2000}, "mf-session.ape");
    ASSERT_FALSE(path.empty());
    graphtest::Bounded(mftest::kTimeoutMs, [&] {
        player::MfPlayback p;
        ASSERT_EQ(S_OK, player::OpenMfPlayback(path, &p));
        SessionLog log;
        ASSERT_EQ(S_OK, StartAt(p.session, -1));
        ASSERT_TRUE(WaitFor(p.session, MESessionStarted, 10000, &log));
        // Pausing is to stop a clock that runs.
        ASSERT_TRUE(graphtest::WaitUntil([&] { return ClockTime(p.session) > 0; }, 10000));
        ASSERT_EQ(S_OK, p.session->Pause());
        ASSERT_TRUE(WaitFor(p.session, MESessionPaused, 10000, &log));
        const LONGLONG paused = ClockTime(p.session);
        EXPECT_GT(paused, 0);
        // Not a wait for anything: the time during which a paused clock must not move.
        Sleep(300);
        EXPECT_EQ(paused, ClockTime(p.session)) << "the clock stands while paused";
        ASSERT_EQ(S_OK, StartAt(p.session, -1));
        ASSERT_TRUE(WaitFor(p.session, MESessionStarted, 10000, &log));
        EXPECT_TRUE(graphtest::WaitUntil([&] { return ClockTime(p.session) > paused; }, 10000))
            << "the clock runs on from where it stood";
        EXPECT_TRUE(WaitFor(p.session, MESessionEnded, 20000, &log)) << std::hex << log.failure;
        EXPECT_EQ(S_OK, log.failure);
        player::CloseMfPlayback(&p);
    });
}

}  // namespace
