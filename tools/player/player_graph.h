// Building the player's graphs for a file: playing (RenderFile, or the source registered for
// the extension, by its class, and Render) and capturing (that source, sample grabber, null
// renderer, no clock). Running them is left to the player's main.
#pragma once

#include <dshow.h>
#include <windows.h>

#include <string>

struct ISampleGrabberCB;

namespace player {

// The class of the source filter registered for the file's extension
// (HKCR\Media Type\Extensions\.ext, value "Source Filter").
HRESULT RegisteredSource(const std::wstring& path, CLSID* clsid);

// Adds the registered source filter for `path` to the graph, loaded with the file. The graph
// manager's AddSourceFilter is asked first; when it picks a filter of its own (some graph
// managers hand every local file to their file reader), that filter is removed and the
// registered one is created by its class. `*source` receives a reference.
HRESULT AddFileSource(IGraphBuilder* graph, const std::wstring& path, IBaseFilter** source);

// A graph that plays `path` on the system's audio renderer: RenderFile when the graph
// manager can build one that renders audio, with whatever filters it chooses, else the
// registered source added as above and its pin rendered. `*source` receives the filter where
// the audio begins (the source, or a parser behind a stream reader); `how` tells which way
// was taken.
HRESULT BuildPlayGraph(IGraphBuilder* graph, const std::wstring& path, IBaseFilter** source,
                       std::wstring* how);

// A graph that hands every sample reaching the renderer side to `callback` (SampleCB of a
// sample grabber that takes PCM audio, before a null renderer), with no clock, so that it
// runs as fast as the source delivers.
HRESULT BuildCaptureGraph(IGraphBuilder* graph, const std::wstring& path,
                          ISampleGrabberCB* callback, IBaseFilter** source);

// The first output pin of a filter (a new reference), or null.
IPin* FirstOutputPin(IBaseFilter* filter);
// The audio format of the first output connection of `source` (the filter where the audio
// begins); false when it is not connected.
bool SourceFormat(IBaseFilter* source, WAVEFORMATEX* format);

}  // namespace player
