// ApeFilter: what the module's two filter classes share, the source (ApeSourceFilter) and
// the parser (ApeParserFilter): the output pin "PCM Out" they are built with, which owns the
// decoder and does all streaming and seeking, IAMMediaContent over that pin's file, and
// IAMExtendedSeeking over its tracks.
// How the file is opened is each filter's own.
#pragma once

#include "filter/ape_markers.h"
#include "filter/ape_media_content.h"
#include "platform/dshow/source.h"

namespace apefilter {

class ApeOutputPin;

class ApeFilter : public CSource, public ApeMediaContent, public ApeMarkers {
public:
    DECLARE_IUNKNOWN
    // IAMMediaContent and its IDispatch, IAMExtendedSeeking, then the filter base.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

protected:
    // Builds the filter with its output pin; E_OUTOFMEMORY through *phr when it cannot.
    ApeFilter(LPUNKNOWN pUnk, HRESULT* phr, REFCLSID clsid);
    ~ApeFilter() override;

    ApeOutputPin* OutputPin() const;

private:
    ApeOutputPin* ContentPin() const override { return OutputPin(); }
    ApeOutputPin* MarkerPin() const override { return OutputPin(); }
};

}  // namespace apefilter
