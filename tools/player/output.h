// The player's text output: standard output and standard error take any text, whatever the
// script of a title or a file name, and a console shows it as it is. Formats are wprintf's.
// Both ways of playing report a file and its outcome in the same lines.
#pragma once

#include <windows.h>

#include <string>

namespace player {

// To standard output (data: the file's format, tags and the summary).
void Print(const wchar_t* format, ...);
// To standard error (progress and messages).
void PrintError(const wchar_t* format, ...);

// The file's lines: its name, format (when `format` is not null), duration, title and artist
// (when not empty).
void PrintFileFacts(const std::wstring& path, const WAVEFORMATEX* format, LONGLONG duration,
                    const std::wstring& title, const std::wstring& artist);
// How many frames failed their check (nothing when none did).
void PrintDamagedFrames(long damagedFrames);

}  // namespace player
