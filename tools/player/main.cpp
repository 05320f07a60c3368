// apeplay: plays an APE file through DirectShow as a media player does (the graph manager's
// RenderFile, else the source filter registered for the extension), showing its format,
// duration, title, artist and progress, and how many frames were damaged; with --wav it
// captures the PCM that reaches the renderer side into a WAV file instead; with --mf it plays
// through a Media Foundation media session (play_session.cpp). Graph building:
// player_graph.cpp. Exit codes: 0 played to the end, 1 the file could not be played or written, 2
// bad usage, 3 frames failed their check.
#include <dshow.h>
#include <qedit.h>
#include <qnetwork.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "help_text.h"
#include "output.h"
#include "platform/com/wide_text.h"
#include "play_session.h"
#include "player_graph.h"
#include "quillfen/ape.h"
#include "quillfen/ape_events.h"
#include "quillfen/ape_version.h"

namespace {

// wmain checks the arguments, makes the path absolute, starts COM and hands the file to Play or to
// the media session. Play builds the graph, prints the file's facts, and lets RunToEnd poll graph
// events until the end, an abort, an interrupt or the time limit. When capturing, the graph pushes
// samples into WavCapture through SampleCB while RunToEnd waits. The capture must therefore be
// opened before the graph runs and closed only after it has stopped. Ctrl+C reaches either way of
// playing through g_interrupted.
const wchar_t kUsage[] = L"usage: apeplay FILE [--wav OUT | --mf]  (apeplay --help for more)\n";

// Set on the thread that Windows starts for the console handler and polled by the playing code,
// hence volatile and an interlocked write. It is not cleared again.
volatile LONG g_interrupted = 0;

// Returning TRUE marks the event as handled, so Ctrl+C does not end the process at once; the
// playing loop sees the flag and stops the graph itself.
BOOL WINAPI OnConsoleControl(DWORD) {
    InterlockedExchange(&g_interrupted, 1);
    return TRUE;
}

// GetConsoleMode succeeds only on a console handle, so a redirected stderr gives false and the
// progress line, which redraws itself with carriage returns, stays out of files and pipes.
bool StderrIsConsole() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void Error(const wchar_t* what, HRESULT hr) {
    player::PrintError(L"apeplay: %ls (0x%08lX)\n", what, static_cast<unsigned long>(hr));
}

std::wstring Wide(const char* utf8) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(units > 1 ? units - 1 : 0), L'\0');
    if (units > 1)
        MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &out[0], units);
    return out;
}

// What the library says of the file, in the words apedec gives: why it cannot be used, or,
// for a file that plays, that it ends before the data its headers describe; empty when the
// file is whole. The module's filters and source fail with a code only, so the player asks the
// library itself.
std::wstring WhatTheLibrarySays(const std::wstring& path, bool* usable) {
    char message[1024] = "";
    qape_decoder* decoder = nullptr;
    const qape_error error =
        qape_open_file_info(Utf8FromWide(path.c_str()).c_str(), &decoder, message, sizeof message);
    qape_file_info info{};
    *usable =
        error == QAPE_OK && qape_get_file_info(decoder, &info) == QAPE_OK && info.decodable != 0;
    qape_close(decoder);
    if (error == QAPE_OK && *usable && std::strcmp(message, qape_error_text(QAPE_OK)) == 0)
        return std::wstring();
    return Wide(message);
}

// After a failure to play: the library's reason, when it has one.
void ExplainFailure(const std::wstring& path) {
    bool usable = false;
    const std::wstring why = WhatTheLibrarySays(path, &usable);
    if (!why.empty())
        player::PrintError(L"apeplay: %ls: %ls\n", path.c_str(), why.c_str());
}

// Writes the low `bytes` bytes of `value`, lowest first, whatever the alignment of `p`. For
// example, 44100 (0xAC44) in four bytes becomes 44 AC 00 00.
void PutLE(unsigned char* p, DWORD value, int bytes) {
    for (int i = 0; i < bytes; i++) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Writes every sample the grabber sees to a WAV file; the header is completed at the end.
class WavCapture : public ISampleGrabberCB {
public:
    // Writes a header with a data size of zero to reserve the first 44 bytes; Close overwrites it
    // once the size is known. If that write comes up short the file stays open, and Close still
    // has to be called to release it.
    bool Open(const std::wstring& path, const WAVEFORMATEX& format) {
        m_format = format;
        m_file = _wfopen(path.c_str(), L"wb");
        if (m_file == nullptr)
            return false;
        unsigned char header[44] = {};
        WriteHeader(header);
        return std::fwrite(header, 1, sizeof(header), m_file) == sizeof(header);
    }
    // Completes the header; false when anything failed to be written.
    bool Close() {
        if (m_file == nullptr)
            return false;
        unsigned char header[44] = {};
        WriteHeader(header);
        // After a failed sample write the header is not rewritten, so it keeps its zero sizes and
        // the result is false.
        bool ok = !m_failed && std::fseek(m_file, 0, SEEK_SET) == 0 &&
                  std::fwrite(header, 1, sizeof(header), m_file) == sizeof(header);
        // fclose stands before the && so that it runs even when an earlier step failed. Its result
        // counts too, because buffered data may reach the disk only now.
        ok = std::fclose(m_file) == 0 && ok;
        m_file = nullptr;
        return ok;
    }
    DWORD Bytes() const { return m_bytes; }

    // Hands out the pointer without counting a reference, as AddRef and Release do nothing but
    // return constants.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(ISampleGrabberCB))) {
            *ppv = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on main's stack for the whole run.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    // The count never reaches zero and nothing is deleted here, so whoever holds this pointer must
    // let go of it before Play returns.
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    // Called by the sample grabber while the graph runs. A write error is remembered in m_failed
    // rather than returned, so the graph plays on and Close reports the failure.
    STDMETHODIMP SampleCB(double, IMediaSample* sample) override {
        if (sample == nullptr)
            return E_POINTER;
        BYTE* data = nullptr;
        const long length = sample->GetActualDataLength();
        // A sample without data is skipped and is not an error.
        if (FAILED(sample->GetPointer(&data)) || data == nullptr || length <= 0)
            return S_OK;
        // Only samples written in full are added to m_bytes, the figure that goes into the header
        // and the final message.
        if (m_file == nullptr || std::fwrite(data, 1, static_cast<std::size_t>(length), m_file) !=
                                     static_cast<std::size_t>(length))
            m_failed = true;
        else
            m_bytes += static_cast<DWORD>(length);
        return S_OK;
    }
    // Capture works through SampleCB alone; a grabber set to deliver buffers instead would write
    // nothing.
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }
    virtual ~WavCapture() = default;

private:
    // Fills all 44 bytes from m_format and the current m_bytes, so the same code serves the
    // provisional header and the final one.
    void WriteHeader(unsigned char* h) const {
        std::memcpy(h, "RIFF", 4);
        // The RIFF size leaves out its own first 8 bytes: 1000 bytes of PCM give 1000 + 36 = 1036,
        // where 36 is the rest of the 44-byte header.
        PutLE(h + 4, m_bytes + (m_bytes & 1) + 36, 4);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        // The 16-byte form of the format chunk: the WAVEFORMATEX fields up to wBitsPerSample,
        // without cbSize or any extension.
        PutLE(h + 16, 16, 4);
        PutLE(h + 20, m_format.wFormatTag, 2);
        PutLE(h + 22, m_format.nChannels, 2);
        PutLE(h + 24, m_format.nSamplesPerSec, 4);
        PutLE(h + 28, m_format.nAvgBytesPerSec, 4);
        PutLE(h + 32, m_format.nBlockAlign, 2);
        PutLE(h + 34, m_format.wBitsPerSample, 2);
        std::memcpy(h + 36, "data", 4);
        PutLE(h + 40, m_bytes, 4);
    }

    FILE* m_file = nullptr;
    WAVEFORMATEX m_format = {};
    DWORD m_bytes = 0;
    // Once set it stays set, so one lost sample is enough to make Close return false.
    bool m_failed = false;
};

// Runs the graph until EC_COMPLETE (true), an abort, an interrupt or a time limit (false),
// counting the frames that the source reports as damaged.
bool RunToEnd(IGraphBuilder* graph, LONGLONG duration, bool showProgress, long* damagedFrames) {
    IMediaControl* control = nullptr;
    IMediaEventEx* events = nullptr;
    IMediaSeeking* seeking = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
    graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
    bool done = false;
    bool ok = false;
    // Without the control or the event interface the graph is not started. E_NOINTERFACE then sets
    // `done` below, which keeps the loop from using a null `events`.
    HRESULT hr = (control != nullptr && events != nullptr) ? control->Run() : E_NOINTERFACE;
    if (FAILED(hr)) {
        Error(L"the graph does not run", hr);
        done = true;
    }
    // A graph that never completes is stopped after its duration and a generous margin.
    const double limitSeconds = static_cast<double>(duration) / 1e7 + 60.0;
    // Durations are in units of 100 ns, so a three-minute file (1,800,000,000) may take 180 + 60 =
    // 240 seconds. A duration of 0 leaves just the 60.
    const DWORD begin = GetTickCount();
    while (!done) {
        long code = 0;
        LONG_PTR p1 = 0;
        LONG_PTR p2 = 0;
        // Waits at most 200 ms, so the interrupt flag, the time limit and the progress line are
        // looked at several times a second even when no event arrives.
        if (events->GetEvent(&code, &p1, &p2, 200) == S_OK) {
            // Each event fetched must have its parameters freed. The abort branch can still use p1
            // afterwards, as it reads it as a plain number and not as a pointer.
            events->FreeEventParams(code, p1, p2);
            if (code == EC_COMPLETE) {
                ok = true;
                done = true;
            } else if (code == EC_APE_DAMAGED_FRAME) {
                // A damaged frame does not end playback; it is only counted, and Play turns the
                // count into exit code 3.
                ++*damagedFrames;
            } else if (code == EC_ERRORABORT || code == EC_USERABORT) {
                Error(L"playback was aborted", static_cast<HRESULT>(p1));
                done = true;
            }
        }
        if (g_interrupted != 0) {
            player::PrintError(L"\napeplay: interrupted\n");
            done = true;
        }
        // The unsigned subtraction stays right when the tick count wraps around to zero during
        // playback.
        if ((GetTickCount() - begin) / 1000.0 > limitSeconds) {
            player::PrintError(L"\napeplay: playback did not finish in time\n");
            done = true;
        }
        LONGLONG position = 0;
        // The position is read only when it will be shown; a graph without IMediaSeeking simply
        // gets no progress figures.
        if (showProgress && seeking != nullptr && SUCCEEDED(seeking->GetCurrentPosition(&position)))
            player::PrintError(L"\r  %7.2f / %.2f s", static_cast<double>(position) / 1e7,
                               static_cast<double>(duration) / 1e7);
    }
    if (showProgress)
        player::PrintError(L"\n");
    if (control != nullptr) {
        // Stopped before Play releases the graph and closes the capture, so that samples no longer
        // arrive while the WAV header is being completed.
        control->Stop();
        control->Release();
    }
    if (events != nullptr)
        events->Release();
    if (seeking != nullptr)
        seeking->Release();
    return ok;
}

// A text property of the IAMMediaContent of the filter where the audio begins (the source,
// or the parser), as a player shows it; empty when that filter offers none.
std::wstring ContentText(IBaseFilter* source, decltype(&IAMMediaContent::get_Title) get) {
    // `get` picks the property: get_Title and get_AuthorName have the same signature, so one
    // function serves both.
    IAMMediaContent* content = nullptr;
    std::wstring text;
    if (source == nullptr || FAILED(source->QueryInterface(__uuidof(IAMMediaContent),
                                                           reinterpret_cast<void**>(&content))))
        return text;
    BSTR value = nullptr;
    // The length comes from the BSTR itself and not from a search for a terminating zero.
    if (SUCCEEDED((content->*get)(&value)) && value != nullptr)
        text.assign(value, SysStringLen(value));
    // SysFreeString accepts null, so this also holds when the getter gave nothing.
    SysFreeString(value);
    content->Release();
    return text;
}

int Play(const std::wstring& path, const std::wstring& wavPath) {
    IGraphBuilder* graph = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, reinterpret_cast<void**>(&graph));
    if (FAILED(hr)) {
        Error(L"no DirectShow filter graph on this system", hr);
        return 1;
    }
    WavCapture capture;
    IBaseFilter* source = nullptr;
    std::wstring how = L"capture to WAV";
    hr = wavPath.empty() ? player::BuildPlayGraph(graph, path, &source, &how)
                         : player::BuildCaptureGraph(graph, path, &capture, &source);
    if (FAILED(hr)) {
        Error(hr == VFW_E_UNKNOWN_FILE_TYPE ? L"no source filter is registered for this file"
                                            : L"cannot build a graph for the file",
              hr);
        ExplainFailure(path);
        graph->Release();
        return 1;
    }

    WAVEFORMATEX format = {};
    const bool known = player::SourceFormat(source, &format);
    LONGLONG duration = 0;
    IMediaSeeking* seeking = nullptr;
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)))) {
        seeking->GetDuration(&duration);
        seeking->Release();
    }
    player::PrintFileFacts(path, known ? &format : nullptr, duration,
                           ContentText(source, &IAMMediaContent::get_Title),
                           ContentText(source, &IAMMediaContent::get_AuthorName));
    player::PrintError(L"apeplay: graph built (%ls)\n", how.c_str());

    bool ok = true;
    if (!wavPath.empty() && (!known || !capture.Open(wavPath, format))) {
        Error(L"cannot write the WAV file", E_FAIL);
        ok = false;
    }
    long damagedFrames = 0;
    if (ok)
        ok = RunToEnd(graph, duration, wavPath.empty() && StderrIsConsole(), &damagedFrames);
    if (source != nullptr)
        source->Release();
    graph->Release();
    if (!wavPath.empty() && known && !capture.Close()) {
        Error(L"writing the WAV file failed", E_FAIL);
        ok = false;
    }
    if (ok && !wavPath.empty())
        player::Print(L"wrote %lu bytes of PCM to %ls\n",
                      static_cast<unsigned long>(capture.Bytes()), wavPath.c_str());
    else if (ok)
        player::Print(L"played to the end\n");
    if (ok)
        player::PrintDamagedFrames(damagedFrames);
    if (!ok)
        return 1;
    return damagedFrames > 0 ? 3 : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring file;
    std::wstring wav;
    bool mediaFoundation = false;
    for (int i = 1; i < argc; i++) {
        const std::wstring arg = argv[i];
        if (arg == L"--help" || arg == L"-h") {
            player::Print(L"%ls", player::kHelp);
            return 0;
        } else if (arg == L"--version") {
            player::Print(L"apeplay " QAPE_VERSION_STRING L"\n");
            return 0;
        } else if (arg == L"--wav") {
            if (i + 1 >= argc) {
                player::PrintError(L"apeplay: --wav needs a file name\n%ls", kUsage);
                return 2;
            }
            wav = argv[++i];
        } else if (arg == L"--mf") {
            mediaFoundation = true;
        } else if (!arg.empty() && arg[0] == L'-') {
            player::PrintError(L"apeplay: unknown option %ls\n%ls", arg.c_str(), kUsage);
            return 2;
        } else if (file.empty()) {
            file = arg;
        } else {
            player::PrintError(L"apeplay: one file at a time\n%ls", kUsage);
            return 2;
        }
    }
    if (file.empty()) {
        player::PrintError(L"apeplay: no file given\n%ls", kUsage);
        return 2;
    }
    if (mediaFoundation && !wav.empty()) {
        player::PrintError(L"apeplay: --wav captures through DirectShow, not with --mf\n%ls",
                           kUsage);
        return 2;
    }
    // A full path, as the graph and the registered source want it.
    wchar_t full[MAX_PATH * 4] = {};
    if (GetFullPathNameW(file.c_str(), MAX_PATH * 4, full, nullptr) != 0)
        file = full;
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
        player::PrintError(L"apeplay: cannot find %ls\n", file.c_str());
        return 1;
    }
    // A file that plays but ends early is told as such before it plays.
    bool usable = false;
    const std::wstring note = WhatTheLibrarySays(file, &usable);
    if (usable && !note.empty())
        player::PrintError(L"apeplay: %ls: %ls\n", file.c_str(), note.c_str());
    SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        player::PrintError(L"apeplay: COM does not start\n");
        return 1;
    }
    const int result = mediaFoundation
                           ? player::PlayThroughSession(file, StderrIsConsole(), &g_interrupted)
                           : Play(file, wav);
    if (mediaFoundation && result == 1)
        ExplainFailure(file);
    CoUninitialize();
    return result;
}
