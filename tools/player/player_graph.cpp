// The player's graphs: for playing, the graph manager's RenderFile, and else the registered
// source filter found by the file's extension, added through the graph manager or by its
// class and rendered to the audio renderer; for capture, that source connected through a
// sample grabber to a null renderer.
#include "player_graph.h"

#include <qedit.h>

#include <cwchar>
#include <vector>

namespace player {

namespace {

// The sample grabber and null renderer of the system's editing services.
const CLSID kSampleGrabber = {
    0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
const CLSID kNullRenderer = {
    0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

// Returns the extension with its dot: "C:\music\song.ape" gives ".ape". A dot that belongs to a
// folder does not count, so "C:\a.b\song" gives an empty string.
std::wstring Extension(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    const std::size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return L"";
    return path.substr(dot);
}

// Takes the first pin of the wanted direction, connected or not. The caller owns the returned
// reference; a null filter gives null, which lets callers test the pin alone.
IPin* FindPin(IBaseFilter* filter, PIN_DIRECTION wanted) {
    IEnumPins* pins = nullptr;
    if (filter == nullptr || FAILED(filter->EnumPins(&pins)))
        return nullptr;
    IPin* pin = nullptr;
    IPin* found = nullptr;
    while (found == nullptr && pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION dir = PINDIR_INPUT;
        // A matching pin keeps the reference that Next handed out, since it goes to the caller;
        // the others are released here.
        if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == wanted)
            found = pin;
        else
            pin->Release();
    }
    pins->Release();
    return found;
}

// Every filter of the graph (new references).
std::vector<IBaseFilter*> Filters(IGraphBuilder* graph) {
    std::vector<IBaseFilter*> filters;
    IEnumFilters* all = nullptr;
    if (FAILED(graph->EnumFilters(&all)))
        return filters;
    IBaseFilter* filter = nullptr;
    while (all->Next(1, &filter, nullptr) == S_OK) filters.push_back(filter);
    all->Release();
    return filters;
}

void RemoveAll(IGraphBuilder* graph) {
    // Works on a list taken beforehand, because removing filters while enumerating them would put
    // the enumerator out of step with the graph.
    for (IBaseFilter* filter : Filters(graph)) {
        graph->RemoveFilter(filter);
        filter->Release();
    }
}

// Whether one of the filter's pins in direction `dir` is connected with an audio type.
bool CarriesAudio(IBaseFilter* filter, PIN_DIRECTION dir) {
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins)))
        return false;
    bool audio = false;
    IPin* pin = nullptr;
    while (!audio && pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION d = PINDIR_INPUT;
        AM_MEDIA_TYPE type = {};
        // ConnectionMediaType fails on an unconnected pin, so a pin that merely offers audio is
        // not counted. On success the format block and pUnk belong to this function and are freed
        // below.
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == dir &&
            SUCCEEDED(pin->ConnectionMediaType(&type))) {
            audio = IsEqualGUID(type.majortype, MEDIATYPE_Audio) != FALSE;
            if (type.pbFormat != nullptr)
                CoTaskMemFree(type.pbFormat);
            if (type.pUnk != nullptr)
                type.pUnk->Release();
        }
        pin->Release();
    }
    pins->Release();
    return audio;
}

// The filter where the graph's audio begins: its output carries audio and its input does not
// (a source, or a parser behind a stream reader). A new reference, or null.
IBaseFilter* AudioSource(IGraphBuilder* graph) {
    IBaseFilter* found = nullptr;
    for (IBaseFilter* filter : Filters(graph)) {
        // With reader, parser, decoder and renderer in a row, the reader puts out a byte stream
        // and fails the first test, the parser passes both, and the decoder fails the second
        // because audio enters it. Once one is found, the remaining references are just released.
        if (found == nullptr && CarriesAudio(filter, PINDIR_OUTPUT) &&
            !CarriesAudio(filter, PINDIR_INPUT))
            found = filter;
        else
            filter->Release();
    }
    return found;
}

HRESULT ExtensionSource(const std::wstring& extension, CLSID* clsid) {
    const std::wstring keyName = L"Media Type\\Extensions\\" + extension;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return VFW_E_UNKNOWN_FILE_TYPE;
    wchar_t text[64] = {};
    // One character is held back: the value may be stored without a terminator, and the zeroed
    // last element then ends the string. Of the 128 bytes 126 are offered, ample for a class
    // identifier of 38 characters; a longer value makes the query fail and counts as an unknown
    // file type.
    DWORD size = sizeof(text) - sizeof(wchar_t);
    DWORD type = 0;
    LONG result = RegQueryValueExW(key, L"Source Filter", nullptr, &type,
                                   reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ)
        return VFW_E_UNKNOWN_FILE_TYPE;
    return CLSIDFromString(text, clsid);
}

}  // namespace

HRESULT RegisteredSource(const std::wstring& path, CLSID* clsid) {
    std::wstring extension = Extension(path);
    if (extension.empty())
        return VFW_E_UNKNOWN_FILE_TYPE;
    return ExtensionSource(extension, clsid);
}

IPin* FirstOutputPin(IBaseFilter* filter) {
    return FindPin(filter, PINDIR_OUTPUT);
}

// On success the filter is in the graph and the caller holds a reference of its own. On failure
// `*source` is null and no filter added here stays behind.
HRESULT AddFileSource(IGraphBuilder* graph, const std::wstring& path, IBaseFilter** source) {
    if (graph == nullptr || source == nullptr)
        return E_POINTER;
    *source = nullptr;
    CLSID registered = CLSID_NULL;
    // Looked up before the graph is touched: without a registration there is nothing to compare
    // the graph manager's choice with, and nothing to create.
    HRESULT hr = RegisteredSource(path, &registered);
    if (FAILED(hr))
        return hr;

    IBaseFilter* filter = nullptr;
    if (SUCCEEDED(graph->AddSourceFilter(path.c_str(), L"Source", &filter))) {
        CLSID c = CLSID_NULL;
        if (SUCCEEDED(filter->GetClassID(&c)) && IsEqualCLSID(c, registered)) {
            *source = filter;
            return S_OK;
        }
        // The rejected filter must leave the graph, not just be released, since the graph holds
        // its own reference and could use the filter in later connections.
        graph->RemoveFilter(filter);
        filter->Release();
        filter = nullptr;
    }

    hr = CoCreateInstance(registered, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void**>(&filter));
    if (FAILED(hr))
        return hr;
    IFileSourceFilter* file = nullptr;
    hr = filter->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr)) {
        // The file is loaded before the filter joins the graph, so a file that the filter refuses
        // leaves the graph unchanged. The null media type leaves it to the filter to determine the
        // type.
        hr = file->Load(path.c_str(), nullptr);
        file->Release();
    }
    if (SUCCEEDED(hr))
        hr = graph->AddFilter(filter, L"Source");
    // AddFilter was the last step, so after any failure the filter is not in the graph and
    // dropping this reference is enough.
    if (FAILED(hr)) {
        filter->Release();
        return hr;
    }
    *source = filter;
    return S_OK;
}

HRESULT BuildPlayGraph(IGraphBuilder* graph, const std::wstring& path, IBaseFilter** source,
                       std::wstring* how) {
    if (graph == nullptr || source == nullptr)
        return E_POINTER;
    *source = nullptr;
    // The graph manager's own way first, whichever filters it picks (a stream reader and a
    // parser, or the source registered for the extension), as long as the audio reaches a
    // renderer.
    if (SUCCEEDED(graph->RenderFile(path.c_str(), nullptr))) {
        *source = AudioSource(graph);
        // RenderFile can succeed without connecting any audio, for example when only video is
        // rendered. The result is then discarded and the second way is tried.
        if (*source != nullptr) {
            if (how != nullptr)
                *how = L"RenderFile";
            return S_OK;
        }
    }
    // The graph manager could not play the file: the registered source, by steps.
    RemoveAll(graph);
    // The graph is empty at this point, so Render below cannot connect to filters left over from
    // the first attempt.
    HRESULT hr = AddFileSource(graph, path, source);
    if (FAILED(hr))
        return hr;
    IPin* pin = FirstOutputPin(*source);
    // Render adds whatever is needed between this pin and a renderer, so no decoder or audio
    // renderer is named here.
    hr = pin != nullptr ? graph->Render(pin) : VFW_E_NOT_FOUND;
    if (pin != nullptr)
        pin->Release();
    // Only the caller's reference is given back. The source stays in the graph, so a caller that
    // wants to use the graph again has to clear it first.
    if (FAILED(hr)) {
        (*source)->Release();
        *source = nullptr;
        return hr;
    }
    if (how != nullptr)
        *how = L"registered source, Render";
    return S_OK;
}

// Builds source, grabber, null renderer in that order. Each step runs only if the ones before it
// succeeded, and the references are released in one place at the end for success and failure
// alike.
HRESULT BuildCaptureGraph(IGraphBuilder* graph, const std::wstring& path,
                          ISampleGrabberCB* callback, IBaseFilter** source) {
    if (graph == nullptr || callback == nullptr || source == nullptr)
        return E_POINTER;
    HRESULT hr = AddFileSource(graph, path, source);
    if (FAILED(hr))
        return hr;

    IBaseFilter* grabberFilter = nullptr;
    IBaseFilter* nullRenderer = nullptr;
    ISampleGrabber* grabber = nullptr;
    IPin* out = nullptr;
    IPin* in = nullptr;
    hr = CoCreateInstance(kSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void**>(&grabberFilter));
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&nullRenderer));
    if (SUCCEEDED(hr))
        hr = grabberFilter->QueryInterface(__uuidof(ISampleGrabber),
                                           reinterpret_cast<void**>(&grabber));
    if (SUCCEEDED(hr)) {
        // The type has to be set before the grabber is connected. Only major type and subtype are
        // filled in, which leaves sample rate, channels and bit depth open to whatever PCM the
        // source delivers.
        AM_MEDIA_TYPE type = {};
        type.majortype = MEDIATYPE_Audio;
        type.subtype = MEDIASUBTYPE_PCM;
        grabber->SetMediaType(&type);
        // Samples are not copied into the grabber's own buffer, as the callback gets them
        // directly, and the graph does not stop after the first one. The 0 given to SetCallback
        // selects SampleCB.
        grabber->SetBufferSamples(FALSE);
        grabber->SetOneShot(FALSE);
        hr = grabber->SetCallback(callback, 0);
    }
    if (SUCCEEDED(hr))
        hr = graph->AddFilter(grabberFilter, L"Sample Grabber");
    if (SUCCEEDED(hr))
        hr = graph->AddFilter(nullRenderer, L"Null Renderer");
    if (SUCCEEDED(hr)) {
        out = FirstOutputPin(*source);
        in = FindPin(grabberFilter, PINDIR_INPUT);
        hr = out != nullptr && in != nullptr ? graph->Connect(out, in) : VFW_E_NOT_FOUND;
    }
    if (out != nullptr)
        out->Release();
    if (in != nullptr)
        in->Release();
    // Cleared because the next block is skipped after a failure, and the releases after it would
    // otherwise release the first pair of pins twice.
    out = nullptr;
    in = nullptr;
    if (SUCCEEDED(hr)) {
        // The grabber's output comes second, since the type it passes on is settled by the
        // connection of its input.
        out = FindPin(grabberFilter, PINDIR_OUTPUT);
        in = FindPin(nullRenderer, PINDIR_INPUT);
        hr = out != nullptr && in != nullptr ? graph->Connect(out, in) : VFW_E_NOT_FOUND;
    }
    if (out != nullptr)
        out->Release();
    if (in != nullptr)
        in->Release();
    if (SUCCEEDED(hr)) {
        // No clock: samples are rendered as soon as they arrive.
        IMediaFilter* media = nullptr;
        hr = graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&media));
        if (SUCCEEDED(hr)) {
            hr = media->SetSyncSource(nullptr);
            media->Release();
        }
    }
    // The graph keeps its own references to the filters added to it, so the local ones go in every
    // case. `*source` is given up only on failure, when filters already added remain in the graph.
    if (grabber != nullptr)
        grabber->Release();
    if (grabberFilter != nullptr)
        grabberFilter->Release();
    if (nullRenderer != nullptr)
        nullRenderer->Release();
    if (FAILED(hr)) {
        (*source)->Release();
        *source = nullptr;
    }
    return hr;
}

// Looks at the first output pin alone. `*format` is written only when the result is true, so a
// caller's earlier contents survive a failure.
bool SourceFormat(IBaseFilter* source, WAVEFORMATEX* format) {
    IPin* pin = FirstOutputPin(source);
    if (pin == nullptr)
        return false;
    AM_MEDIA_TYPE type = {};
    bool ok = SUCCEEDED(pin->ConnectionMediaType(&type));
    pin->Release();
    if (!ok)
        return false;
    // A PCMWAVEFORMAT of 16 bytes is enough: those are copied and cbSize stays 0 from the
    // clearing. A 40-byte extensible format is cut to the 18 bytes of WAVEFORMATEX, so nothing may
    // be read behind the structure even if cbSize says more follows.
    ok = IsEqualGUID(type.formattype, FORMAT_WaveFormatEx) && type.pbFormat != nullptr &&
         type.cbFormat >= sizeof(PCMWAVEFORMAT);
    if (ok) {
        *format = {};
        CopyMemory(format, type.pbFormat,
                   type.cbFormat < sizeof(WAVEFORMATEX) ? type.cbFormat : sizeof(WAVEFORMATEX));
    }
    if (type.pbFormat != nullptr)
        CoTaskMemFree(type.pbFormat);
    if (type.pUnk != nullptr)
        type.pUnk->Release();
    return ok;
}

}  // namespace player
