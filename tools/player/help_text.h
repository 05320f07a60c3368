// apeplay's --help text, which the player prints whole and the tests compare byte for byte.
#pragma once

namespace player {

// Holds the whole help as one wide string: the compiler joins the adjacent literals, so each piece
// needs its own \n, and one left out would run two lines together. As an inline constant it can be
// included by several source files without clashing definitions. wmain prints it as an argument of
// %ls, so a percent sign in it would be plain text, and returns 0 without looking for a file. The
// exit codes listed here have to stay in step with those that wmain and Play return.
inline constexpr wchar_t kHelp[] =
    L"apeplay - play an APE file (.ape, .mac, .apl) through the DirectShow filters\n"
    L"\n"
    L"usage: apeplay FILE [--wav OUT | --mf]\n"
    L"\n"
    L"The graph is built for FILE by the system's graph manager (RenderFile), or, when that\n"
    L"cannot play it, with the source filter registered for its extension, and played to\n"
    L"the end on the system's audio renderer. The file's format, duration, title and artist\n"
    L"go to standard output (as UTF-8 when it is not a console), and at the end\n"
    L"how many frames failed their check (their audio is silent or damaged); a progress\n"
    L"line goes to standard error when it is a console.\n"
    L"\n"
    L"options:\n"
    L"  --wav OUT   write the PCM that reaches the renderer side to the WAV file OUT\n"
    L"              instead of playing it (through the registered source filter, as fast\n"
    L"              as it delivers)\n"
    L"  --mf        play through Media Foundation instead: the system's source resolver\n"
    L"              finds the media source registered for the file, a media session\n"
    L"              plays it on the system's audio renderer (as the players of Windows\n"
    L"              10 and 11 do)\n"
    L"  --help      this text\n"
    L"  --version   the version\n"
    L"\n"
    L"exit codes: 0 played to the end, 1 the file could not be played or written,\n"
    L"            2 bad usage, 3 played to the end, but frames failed their check\n";

}  // namespace player
