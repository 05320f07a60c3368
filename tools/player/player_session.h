// Playing through Media Foundation as its players do: the system's source resolver opens the
// file (our source, found by extension), a media session plays a topology from its one audio
// stream to the system's audio renderer. What the file holds (format, duration, tag texts) is
// read from the source; running the session and reporting are left to the player's main.
#pragma once

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <windows.h>

#include <string>

namespace player {

struct MfPlayback {
    IMFMediaSession* session = nullptr;
    IMFMediaSource* source = nullptr;
    IMFPresentationDescriptor* descriptor = nullptr;
    WAVEFORMATEX format = {};  // the stream's PCM (wFormatTag 0 when unknown)
    LONGLONG duration = 0;     // 100-ns units
    std::wstring title;
    std::wstring artist;  // the metadata's "Author"
};

// Resolves `path` and sets the session's topology (not yet started).
HRESULT OpenMfPlayback(const std::wstring& path, MfPlayback* playback);
// Closes the session (waiting, bounded, for it to close), shuts the source and the session
// down and releases everything.
void CloseMfPlayback(MfPlayback* playback);

// The session's next event, waiting at most `timeoutMs`: false when none came. `value` (may
// be null) receives its value, which the caller clears.
bool NextSessionEvent(IMFMediaSession* session, DWORD timeoutMs, MediaEventType* type,
                      HRESULT* status, GUID* extendedType = nullptr, PROPVARIANT* value = nullptr);

}  // namespace player
