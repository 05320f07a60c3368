// IAMExtendedSeeking (and the IDispatch under it) of the filters: the tracks of a CD image's
// cue sheet as markers, which players that show chapters list and seek to. A filter derives
// from it, names its pin, loads the markers when it opens a file, and answers the interface
// in its QueryInterface; its IUnknown methods are the filter's. Finding the tracks is the
// library's (ape.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filter/am_extended_seeking.h"
#include "platform/com/critical_section.h"

namespace apefilter {

class ApeOutputPin;

class ApeMarkers : public IAMExtendedSeeking {
public:
    // IDispatch: no type information, no names; players call the methods directly.
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                               DISPID* rgDispId) override;
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                        DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                        UINT* puArgErr) override;

    // IAMExtendedSeeking: markers numbered from 1, one a track, at the time whose seek starts
    // at the track's first block, named "NN. Title".
    STDMETHODIMP get_ExSeekCapabilities(long* pExCapabilities) override;
    STDMETHODIMP get_MarkerCount(long* pMarkerCount) override;
    STDMETHODIMP get_CurrentMarker(long* pCurrentMarker) override;
    STDMETHODIMP GetMarkerTime(long MarkerNum, double* pMarkerTime) override;
    STDMETHODIMP GetMarkerName(long MarkerNum, BSTR* pbstrMarkerName) override;
    STDMETHODIMP put_PlaybackSpeed(double Speed) override;
    STDMETHODIMP get_PlaybackSpeed(double* pSpeed) override;

    // Reads the tracks of the file `fileName` (its cue sheet in its tag or beside it); a file
    // without one, or a null name, has no markers.
    void LoadMarkers(LPCWSTR fileName);

protected:
    ~ApeMarkers() = default;
    // The pin whose file the markers divide (null: none).
    virtual ApeOutputPin* MarkerPin() const = 0;

private:
    struct Marker {
        std::uint32_t firstBlock;
        std::wstring name;
    };
    CCritSec m_markersLock;
    std::vector<Marker> m_markers;
};

}  // namespace apefilter
