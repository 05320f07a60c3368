// IAMExtendedSeeking, the interface with which players of the Windows Media Player 6.4 family
// (and those that show chapters the same way) ask a source for its markers. The MinGW-w64
// headers do not declare it; the filters and their tests share this declaration.
#pragma once

#include "platform/dshow/dshow_common.h"

// The interface that players of the Windows Media Player 6.4 family ask a source for; the
// MinGW-w64 headers do not declare it.
#ifndef __IAMExtendedSeeking_INTERFACE_DEFINED__
#define __IAMExtendedSeeking_INTERFACE_DEFINED__
enum AMExtendedSeekingCapabilities {
    AM_EXSEEK_CANSEEK = 1,
    AM_EXSEEK_CANSCAN = 2,
    AM_EXSEEK_MARKERSEEK = 4,
    AM_EXSEEK_SCANWITHOUTCLOCK = 8,
    AM_EXSEEK_NOSTANDARDREPAINT = 16,
    AM_EXSEEK_BUFFERING = 32,
    AM_EXSEEK_SENDS_VIDEOFRAMEREADY = 64
};
MIDL_INTERFACE("FA2AA8F9-8B62-11D0-A520-000000000000")
IAMExtendedSeeking : public IDispatch {
public:
    virtual HRESULT STDMETHODCALLTYPE get_ExSeekCapabilities(long* pExCapabilities) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_MarkerCount(long* pMarkerCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentMarker(long* pCurrentMarker) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMarkerTime(long MarkerNum, double* pMarkerTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMarkerName(long MarkerNum, BSTR* pbstrMarkerName) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_PlaybackSpeed(double Speed) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PlaybackSpeed(double* pSpeed) = 0;
};
__CRT_UUID_DECL(IAMExtendedSeeking, 0xfa2aa8f9, 0x8b62, 0x11d0, 0xa5, 0x20, 0x00, 0x00, 0x00, 0x00,
                0x00, 0x00)
#endif
