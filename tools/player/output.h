// The player's text output: standard output and standard error take any text, whatever the
// script of a title or a file name, and a console shows it as it is. Formats are wprintf's.
#pragma once

namespace player {

// To standard output (data: the file's format, tags and the summary).
void Print(const wchar_t* format, ...);
// To standard error (progress and messages).
void PrintError(const wchar_t* format, ...);

}  // namespace player
