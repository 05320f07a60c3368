// IAMExtendedSeeking of the filters: the tracks of the open file's cue sheet as markers. Each
// marker's time is the earliest at which the pin's seeking starts at the track's first block
// (and half a unit more, so that a player's conversion of seconds back to 100 ns units lands
// on it whichever way it rounds); names are "NN. Title". The IDispatch under it has no type
// information: players call the methods through the interface.
#include "filter/ape_markers.h"

#include <cstdio>
#include <cstring>

#include "filter/ape_output_pin.h"
#include "platform/com/wide_text.h"
#include "quillfen/ape.h"

namespace apefilter {

void ApeMarkers::LoadMarkers(LPCWSTR fileName) {
    std::vector<Marker> markers;
    qape_decoder* decoder = nullptr;
    const std::string path = fileName != nullptr ? Utf8FromWide(fileName) : std::string();
    qape_disc disc{};
    if (fileName != nullptr && qape_open_file_info(path.c_str(), &decoder, nullptr, 0) == QAPE_OK &&
        qape_get_disc(decoder, &disc, nullptr, 0) == QAPE_OK) {
        for (std::int32_t i = 0; i < disc.tracks; i++) {
            qape_track track{};
            if (qape_get_track(decoder, i, &track) != QAPE_OK)
                continue;
            char number[16];
            std::snprintf(number, sizeof number, "%02d.", static_cast<int>(track.number));
            std::wstring name = WideFromUtf8(number, std::strlen(number));
            if (track.title[0] != 0)
                name += L" " + WideFromUtf8(track.title, std::strlen(track.title));
            markers.push_back({static_cast<std::uint32_t>(track.first_block), std::move(name)});
        }
    }
    qape_close(decoder);
    CAutoLock lock(&m_markersLock);
    m_markers = std::move(markers);
}

// --- IDispatch ---

STDMETHODIMP ApeMarkers::GetTypeInfoCount(UINT* pctinfo) {
    CheckPointer(pctinfo, E_POINTER);
    *pctinfo = 0;
    return S_OK;
}

STDMETHODIMP ApeMarkers::GetTypeInfo(UINT /*iTInfo*/, LCID /*lcid*/, ITypeInfo** ppTInfo) {
    if (ppTInfo != nullptr)
        *ppTInfo = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP ApeMarkers::GetIDsOfNames(REFIID /*riid*/, LPOLESTR* rgszNames, UINT cNames,
                                       LCID /*lcid*/, DISPID* rgDispId) {
    CheckPointer(rgszNames, E_POINTER);
    CheckPointer(rgDispId, E_POINTER);
    for (UINT i = 0; i < cNames; i++) rgDispId[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP ApeMarkers::Invoke(DISPID /*dispIdMember*/, REFIID /*riid*/, LCID /*lcid*/,
                                WORD /*wFlags*/, DISPPARAMS* /*pDispParams*/,
                                VARIANT* /*pVarResult*/, EXCEPINFO* /*pExcepInfo*/,
                                UINT* /*puArgErr*/) {
    return DISP_E_MEMBERNOTFOUND;
}

// --- IAMExtendedSeeking ---

STDMETHODIMP ApeMarkers::get_ExSeekCapabilities(long* pExCapabilities) {
    CheckPointer(pExCapabilities, E_POINTER);
    CAutoLock lock(&m_markersLock);
    *pExCapabilities = AM_EXSEEK_CANSEEK | (m_markers.empty() ? 0 : AM_EXSEEK_MARKERSEEK);
    return S_OK;
}

STDMETHODIMP ApeMarkers::get_MarkerCount(long* pMarkerCount) {
    CheckPointer(pMarkerCount, E_POINTER);
    CAutoLock lock(&m_markersLock);
    *pMarkerCount = static_cast<long>(m_markers.size());
    return S_OK;
}

STDMETHODIMP ApeMarkers::get_CurrentMarker(long* pCurrentMarker) {
    CheckPointer(pCurrentMarker, E_POINTER);
    ApeOutputPin* pPin = MarkerPin();
    const std::uint32_t block = pPin != nullptr ? pPin->NextBlock() : 0;
    CAutoLock lock(&m_markersLock);
    // The last track that has begun by the block streaming stands at; 0 before the first.
    long current = 0;
    for (std::size_t i = 0; i < m_markers.size() && m_markers[i].firstBlock <= block; i++)
        current = static_cast<long>(i + 1);
    *pCurrentMarker = current;
    return m_markers.empty() ? E_FAIL : S_OK;
}

STDMETHODIMP ApeMarkers::GetMarkerTime(long MarkerNum, double* pMarkerTime) {
    CheckPointer(pMarkerTime, E_POINTER);
    *pMarkerTime = 0;
    std::uint32_t block = 0;
    {
        CAutoLock lock(&m_markersLock);
        if (MarkerNum < 1 || static_cast<std::size_t>(MarkerNum) > m_markers.size())
            return E_INVALIDARG;
        block = m_markers[static_cast<std::size_t>(MarkerNum - 1)].firstBlock;
    }
    ApeOutputPin* pPin = MarkerPin();
    const REFERENCE_TIME time = pPin != nullptr ? pPin->TimeOfFirstBlock(block) : -1;
    if (time < 0)
        return E_FAIL;
    *pMarkerTime = (static_cast<double>(time) + 0.5) / 10000000.0;
    return S_OK;
}

STDMETHODIMP ApeMarkers::GetMarkerName(long MarkerNum, BSTR* pbstrMarkerName) {
    CheckPointer(pbstrMarkerName, E_POINTER);
    *pbstrMarkerName = nullptr;
    CAutoLock lock(&m_markersLock);
    if (MarkerNum < 1 || static_cast<std::size_t>(MarkerNum) > m_markers.size())
        return E_INVALIDARG;
    const std::wstring& name = m_markers[static_cast<std::size_t>(MarkerNum - 1)].name;
    *pbstrMarkerName = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
    return *pbstrMarkerName != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP ApeMarkers::put_PlaybackSpeed(double Speed) {
    // The output is the same at every rate (IMediaSeeking carries the rate); 1 is the speed.
    return Speed == 1.0 ? S_OK : E_NOTIMPL;
}

STDMETHODIMP ApeMarkers::get_PlaybackSpeed(double* pSpeed) {
    CheckPointer(pSpeed, E_POINTER);
    *pSpeed = 1.0;
    return S_OK;
}

}  // namespace apefilter
