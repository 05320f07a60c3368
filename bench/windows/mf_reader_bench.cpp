// mf_reader_bench: the cost of decoding through Media Foundation, for comparison with
// apedec verify on the same file. Reads FILE to its end through the system's source reader
// (our media source behind it), or, with --seeks N, times N seeks to random positions (a fixed
// seed) from SetCurrentPosition to the first sample and prints their median and maximum.
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

namespace {

// Reads one sample: false at the end of the stream or on a failure.
bool ReadOne(IMFSourceReader* reader, DWORD* bytes) {
    DWORD index = 0;
    DWORD flags = 0;
    LONGLONG time = 0;
    IMFSample* sample = nullptr;
    const HRESULT hr =
        reader->ReadSample(MF_SOURCE_READER_FIRST_AUDIO_STREAM, 0, &index, &flags, &time, &sample);
    *bytes = 0;
    if (sample != nullptr) {
        sample->GetTotalLength(bytes);
        sample->Release();
    }
    return SUCCEEDED(hr) && (flags & MF_SOURCE_READERF_ENDOFSTREAM) == 0;
}

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

int Seeks(IMFSourceReader* reader, int count) {
    PROPVARIANT duration;
    PropVariantInit(&duration);
    if (FAILED(reader->GetPresentationAttribute(MF_SOURCE_READER_MEDIASOURCE, MF_PD_DURATION,
                                                &duration)))
        return 1;
    std::mt19937 random(5000);
    std::uniform_int_distribution<LONGLONG> anywhere(
        0, static_cast<LONGLONG>(duration.uhVal.QuadPart) - 1);
    std::vector<double> ms;
    for (int i = 0; i < count; i++) {
        PROPVARIANT position;
        PropVariantInit(&position);
        position.vt = VT_I8;
        position.hVal.QuadPart = anywhere(random);
        LARGE_INTEGER begin, end;
        QueryPerformanceCounter(&begin);
        DWORD bytes = 0;
        if (FAILED(reader->SetCurrentPosition(GUID_NULL, position)))
            return 1;
        ReadOne(reader, &bytes);
        QueryPerformanceCounter(&end);
        ms.push_back(Milliseconds(begin, end));
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%d seeks to the first sample: median %.2f ms, max %.2f ms\n", count,
                ms[ms.size() / 2], ms.back());
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 && !(argc == 4 && std::wcscmp(argv[2], L"--seeks") == 0)) {
        std::fprintf(stderr, "usage: mf_reader_bench FILE [--seeks N]\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) ||
        FAILED(MFStartup(MF_VERSION, MFSTARTUP_FULL)))
        return 1;
    IMFSourceReader* reader = nullptr;
    int result = 1;
    if (SUCCEEDED(MFCreateSourceReaderFromURL(argv[1], nullptr, &reader))) {
        if (argc == 4) {
            result = Seeks(reader, _wtoi(argv[3]));
        } else {
            LARGE_INTEGER begin, end;
            QueryPerformanceCounter(&begin);
            unsigned long long total = 0;
            DWORD bytes = 0;
            while (ReadOne(reader, &bytes)) total += bytes;
            total += bytes;
            QueryPerformanceCounter(&end);
            std::printf("%llu bytes of PCM in %.1f ms\n", total, Milliseconds(begin, end));
            result = 0;
        }
        reader->Release();
    }
    MFShutdown();
    CoUninitialize();
    return result;
}
