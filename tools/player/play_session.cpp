// The --mf way of playing: Media Foundation started, the session built for the file, its
// events followed until MESessionEnded (an error, an interrupt or a time limit end it
// sooner), the source's damaged-frame events counted as they pass through the session.
#include "play_session.h"

#include <mferror.h>

#include "mf_library.h"
#include "output.h"
#include "player_session.h"
#include "quillfen/ape_events.h"

namespace player {

namespace {

// PlayThroughSession carries one playback from the check for the library to an exit code. It opens
// an MfPlayback and lends its session to RunSession, which polls for events on the calling thread
// and looks at the interrupt flag and the time limit between polls. RunSession's result tells only
// whether playback succeeded, so the count of damaged frames comes back through a pointer and
// turns a success into a success with damage. ClockTime answers 0 while the session has no clock,
// so progress can be shown from the first turn of the loop.
LONGLONG ClockTime(IMFMediaSession* session) {
    IMFClock* clock = nullptr;
    IMFPresentationClock* presentation = nullptr;
    LONGLONG time = 0;
    if (SUCCEEDED(session->GetClock(&clock)) &&
        SUCCEEDED(clock->QueryInterface(IID_IMFPresentationClock,
                                        reinterpret_cast<void**>(&presentation))))
        presentation->GetTime(&time);
    if (presentation != nullptr)
        presentation->Release();
    if (clock != nullptr)
        clock->Release();
    return time;
}

// Runs the session until it ends (true) or fails, is interrupted or overruns (false).
bool RunSession(IMFMediaSession* session, LONGLONG duration, bool showProgress,
                volatile LONG* interrupted, long* damagedFrames) {
    // Left empty, this value together with GUID_NULL asks for the current position, which is the
    // beginning for a new session.
    PROPVARIANT start;
    PropVariantInit(&start);
    HRESULT hr = session->Start(&GUID_NULL, &start);
    if (FAILED(hr)) {
        PrintError(L"apeplay: the session does not start (0x%08lX)\n",
                   static_cast<unsigned long>(hr));
        return false;
    }
    // Durations are in 100-ns units: 1,800,000,000 is 180 s, so the limit is 240 s. The extra
    // minute leaves room for starting and draining.
    const double limitSeconds = static_cast<double>(duration) / 1e7 + 60.0;
    // The elapsed time is an unsigned difference from this value, so it stays right when the tick
    // counter wraps to 0.
    const DWORD begin = GetTickCount();
    bool ok = false;
    for (bool done = false; !done;) {
        MediaEventType type = MEUnknown;
        HRESULT status = S_OK;
        GUID extended = GUID_NULL;
        PROPVARIANT value;
        PropVariantInit(&value);
        // A wait of at most 200 ms lets the interrupt, the limit and the progress line have their
        // turn even while the session sends nothing.
        if (NextSessionEvent(session, 200, &type, &status, &extended, &value)) {
            // Tested before the failure branch, so a damaged frame is counted whatever status its
            // event carries, and playback goes on.
            if (type == MEExtendedType && IsEqualGUID(extended, MF_APE_DAMAGED_FRAME)) {
                ++*damagedFrames;
            } else if (type == MESessionEnded) {
                ok = SUCCEEDED(status);
                done = true;
            } else if (FAILED(status) || type == MEError) {
                PrintError(L"\napeplay: playback failed (0x%08lX)\n",
                           static_cast<unsigned long>(status));
                done = true;
            }
        }
        // Cleared on each turn, with or without an event, because an event's value may own memory.
        PropVariantClear(&value);
        if (*interrupted != 0) {
            PrintError(L"\napeplay: interrupted\n");
            done = true;
        } else if ((GetTickCount() - begin) / 1000.0 > limitSeconds) {
            PrintError(L"\napeplay: playback did not finish in time\n");
            done = true;
        }
        if (showProgress)
            PrintError(L"\r  %7.2f / %.2f s", static_cast<double>(ClockTime(session)) / 1e7,
                       static_cast<double>(duration) / 1e7);
    }
    if (showProgress)
        PrintError(L"\n");
    session->Stop();
    return ok;
}

}  // namespace

int PlayThroughSession(const std::wstring& path, bool showProgress, volatile LONG* interrupted) {
    if (!mf::Available()) {
        PrintError(
            L"apeplay: --mf needs Media Foundation, which this system does not have "
            L"(an N edition of Windows gets it with the Media Feature Pack); without "
            L"--mf the file plays through DirectShow\n");
        return 1;
    }
    HRESULT hr = mf::Startup();
    if (FAILED(hr)) {
        PrintError(L"apeplay: Media Foundation does not start (0x%08lX)\n",
                   static_cast<unsigned long>(hr));
        return 1;
    }
    MfPlayback playback;
    hr = OpenMfPlayback(path, &playback);
    if (FAILED(hr)) {
        PrintError(hr == MF_E_UNSUPPORTED_BYTESTREAM_TYPE || hr == MF_E_UNSUPPORTED_SCHEME
                       ? L"apeplay: no Media Foundation source takes this file (0x%08lX)\n"
                       : L"apeplay: cannot build a session for the file (0x%08lX)\n",
                   static_cast<unsigned long>(hr));
        // OpenMfPlayback has already released what it had opened, so only the library start is
        // left to undo.
        mf::Shutdown();
        return 1;
    }
    PrintFileFacts(path, playback.format.wFormatTag != 0 ? &playback.format : nullptr,
                   playback.duration, playback.title, playback.artist);
    PrintError(L"apeplay: session built (Media Foundation)\n");
    long damagedFrames = 0;
    const bool ok =
        RunSession(playback.session, playback.duration, showProgress, interrupted, &damagedFrames);
    // The session and source must be gone before the platform under them is shut down.
    CloseMfPlayback(&playback);
    mf::Shutdown();
    if (!ok)
        return 1;
    Print(L"played to the end\n");
    PrintDamagedFrames(damagedFrames);
    return damagedFrames > 0 ? 3 : 0;
}

}  // namespace player
