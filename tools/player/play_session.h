// apeplay --mf: plays a file through a Media Foundation media session (player_session.h) to
// the end, showing what the DirectShow path shows, with the same exit codes.
#pragma once

#include <windows.h>

#include <string>

namespace player {

// 0 played to the end, 1 could not be played, 3 played with frames that failed their check.
// Progress goes to standard error when `showProgress`; a nonzero `*interrupted` stops it.
int PlayThroughSession(const std::wstring& path, bool showProgress, volatile LONG* interrupted);

}  // namespace player
