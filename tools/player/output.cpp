// Output of wide text: to a console through the console's own wide-text call, to anything
// else (a pipe, a file) as UTF-8 with Windows line ends. The C runtime's wide stream modes
// are not used: on a console some of them drop the digits that printf-style formats make.
#include "output.h"

#include <windows.h>

#include <cstdarg>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/com/wide_text.h"

namespace player {

namespace {

std::wstring Format(const wchar_t* format, va_list args) {
    std::vector<wchar_t> buffer(512);
    for (;;) {
        va_list copy;
        va_copy(copy, args);
        const int n = std::vswprintf(buffer.data(), buffer.size(), format, copy);
        va_end(copy);
        // A text that does not fit gives -1 by the standard, but the length it needs with
        // some runtimes (MinGW's among them): only a length inside the buffer is the text.
        // Either way the buffer grows until the text fits, whatever its length; only a text
        // that cannot be formatted at all (-1 at any size) gives up.
        if (n >= 0 && static_cast<std::size_t>(n) < buffer.size())
            return std::wstring(buffer.data(), static_cast<std::size_t>(n));
        if (n < 0 && buffer.size() >= (std::size_t{1} << 26))
            return std::wstring();
        buffer.resize(n >= 0 ? static_cast<std::size_t>(n) + 1 : buffer.size() * 2);
    }
}

void Write(DWORD which, const std::wstring& text) {
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty())
        return;
    DWORD done = 0;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
        return;
    }
    std::wstring lines;
    for (wchar_t c : text) {
        if (c == L'\n')
            lines += L'\r';
        lines += c;
    }
    const std::string utf8 = Utf8FromWide(lines.c_str());
    if (utf8.empty())
        return;
    WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &done, nullptr);
}

}  // namespace

void Print(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    Write(STD_OUTPUT_HANDLE, Format(format, args));
    va_end(args);
}

void PrintError(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    Write(STD_ERROR_HANDLE, Format(format, args));
    va_end(args);
}

void PrintFileFacts(const std::wstring& path, const WAVEFORMATEX* format, LONGLONG duration,
                    const std::wstring& title, const std::wstring& artist) {
    Print(L"file: %ls\n", path.c_str());
    if (format != nullptr)
        Print(L"format: PCM %u-bit %ls, %lu Hz\n", format->wBitsPerSample,
              format->nChannels == 1   ? L"mono"
              : format->nChannels == 2 ? L"stereo"
                                       : L"channels",
              static_cast<unsigned long>(format->nSamplesPerSec));
    Print(L"duration: %.3f s\n", static_cast<double>(duration) / 1e7);
    if (!title.empty())
        Print(L"title: %ls\n", title.c_str());
    if (!artist.empty())
        Print(L"artist: %ls\n", artist.c_str());
}

void PrintDamagedFrames(long damagedFrames) {
    // The decoder delivers a failed frame as silence from where it could not be decoded; a
    // frame whose audio only disagrees with its checksum has gone out as decoded.
    if (damagedFrames == 1)
        Print(L"1 frame failed its check: its audio is silent or damaged\n");
    else if (damagedFrames > 1)
        Print(L"%ld frames failed their check: their audio is silent or damaged\n", damagedFrames);
}

}  // namespace player
