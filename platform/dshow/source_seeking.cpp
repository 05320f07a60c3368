// CSourceSeeking: IMediaSeeking in media time (100 ns units). Values change under m_pLock;
// the change hooks run after the lock is released, because they may wait for the
// streaming thread, which must not find the lock taken.
#include "platform/dshow/source_seeking.h"

namespace {

// Answers seeking calls from a small set of stored values: start, stop, duration and rate. Setters
// validate their arguments, store under the shared lock, and then call the derived pin's hooks,
// which act on the stored values. Getters copy the values out under the same lock. Media time is
// the one format accepted, so the format calls compare against it or return it, and conversion is
// a plain copy.
constexpr DWORD kDefaultCaps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                               AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetStopPos |
                               AM_SEEKING_CanGetDuration;

bool IsMediaTime(const GUID* pFormat) {
    return IsEqualGUID(*pFormat, TIME_FORMAT_MEDIA_TIME);
}

}  // namespace

// The defaults describe an unbounded stream: start 0, with stop and duration at MAX_TIME until the
// derived class sets them. The lock is borrowed, not owned, and must outlive this object.
CSourceSeeking::CSourceSeeking(const TCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr, CCritSec* pLock)
    : CUnknown(pName, pUnk, phr),
      m_rtDuration(MAX_TIME),
      m_rtStart(0),
      m_rtStop(MAX_TIME),
      m_dRateSeeking(1.0),
      m_dwSeekingCaps(kDefaultCaps),
      m_pLock(pLock) {}

// Adds IMediaSeeking to what CUnknown answers. This is the non-delegating side; ordinary
// QueryInterface calls go to the owner.
STDMETHODIMP CSourceSeeking::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IMediaSeeking))
        return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// --- capabilities and formats ---

STDMETHODIMP CSourceSeeking::GetCapabilities(DWORD* pCapabilities) {
    CheckPointer(pCapabilities, E_POINTER);
    *pCapabilities = m_dwSeekingCaps;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::CheckCapabilities(DWORD* pCapabilities) {
    CheckPointer(pCapabilities, E_POINTER);
    // S_OK only if each requested bit is supported; one unsupported bit is enough for S_FALSE. The
    // caller's mask is left unchanged, and an empty mask gives S_OK.
    return (*pCapabilities & ~m_dwSeekingCaps) != 0 ? S_FALSE : S_OK;
}

STDMETHODIMP CSourceSeeking::IsFormatSupported(const GUID* pFormat) {
    CheckPointer(pFormat, E_POINTER);
    return IsMediaTime(pFormat) ? S_OK : S_FALSE;
}

STDMETHODIMP CSourceSeeking::QueryPreferredFormat(GUID* pFormat) {
    CheckPointer(pFormat, E_POINTER);
    *pFormat = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::GetTimeFormat(GUID* pFormat) {
    CheckPointer(pFormat, E_POINTER);
    *pFormat = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::IsUsingTimeFormat(const GUID* pFormat) {
    CheckPointer(pFormat, E_POINTER);
    return IsMediaTime(pFormat) ? S_OK : S_FALSE;
}

STDMETHODIMP CSourceSeeking::SetTimeFormat(const GUID* pFormat) {
    CheckPointer(pFormat, E_POINTER);
    // Setting an unsupported format is an error, while the two queries above answer S_FALSE for
    // it.
    return IsMediaTime(pFormat) ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CSourceSeeking::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat,
                                               LONGLONG Source, const GUID* pSourceFormat) {
    CheckPointer(pTarget, E_POINTER);
    // A null format pointer stands for the current format, which is media time here, so it passes.
    if (pTargetFormat != nullptr && !IsMediaTime(pTargetFormat))
        return E_INVALIDARG;
    if (pSourceFormat != nullptr && !IsMediaTime(pSourceFormat))
        return E_INVALIDARG;
    *pTarget = Source;
    return S_OK;
}

// --- positions ---

STDMETHODIMP CSourceSeeking::GetDuration(LONGLONG* pDuration) {
    CheckPointer(pDuration, E_POINTER);
    CAutoLock lock(m_pLock);
    *pDuration = m_rtDuration;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::GetStopPosition(LONGLONG* pStop) {
    CheckPointer(pStop, E_POINTER);
    CAutoLock lock(m_pLock);
    *pStop = m_rtStop;
    return S_OK;
}

// The position being played is not tracked here; m_rtStart is only where streaming was last told
// to begin.
STDMETHODIMP CSourceSeeking::GetCurrentPosition(LONGLONG* /*pCurrent*/) {
    return E_NOTIMPL;
}

// Checks both halves before storing either, so a rejected call changes nothing. A half whose flags
// are 0 is left alone and its pointer may be null; with both at 0 the call returns S_OK without
// running a hook.
STDMETHODIMP CSourceSeeking::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                          DWORD dwStopFlags) {
    const DWORD currentBits = dwCurrentFlags & AM_SEEKING_PositioningBitsMask;
    const DWORD stopBits = dwStopFlags & AM_SEEKING_PositioningBitsMask;

    if (dwStopFlags != 0) {
        CheckPointer(pStop, E_POINTER);
        // Stop flags may hold positioning bits only; any modifier bit is refused.
        if (stopBits != dwStopFlags)
            return E_INVALIDARG;
    }
    if (dwCurrentFlags != 0) {
        CheckPointer(pCurrent, E_POINTER);
        // Modifier bits beside the current position are tolerated and ignored, but they need an
        // absolute or relative move with them. Incremental positioning makes sense for a stop only
        // and is refused here.
        if (currentBits != AM_SEEKING_AbsolutePositioning &&
            currentBits != AM_SEEKING_RelativePositioning)
            return E_INVALIDARG;
    }

    {
        // Start is updated before stop because an incremental stop counts from the new start: an
        // absolute start of 100,000,000 (10 s) with an incremental stop of 50,000,000 gives a stop
        // of 150,000,000.
        CAutoLock lock(m_pLock);
        if (currentBits == AM_SEEKING_AbsolutePositioning)
            m_rtStart = *pCurrent;
        else if (currentBits == AM_SEEKING_RelativePositioning)
            m_rtStart += *pCurrent;

        if (stopBits == AM_SEEKING_AbsolutePositioning)
            m_rtStop = *pStop;
        else if (stopBits == AM_SEEKING_IncrementalPositioning)
            m_rtStop = m_rtStart + *pStop;
        else if (stopBits == AM_SEEKING_RelativePositioning)
            m_rtStop += *pStop;
    }

    HRESULT hr = S_OK;
    // When both values change, both are already stored by now, so each hook sees the new pair.
    if (stopBits != 0)
        hr = ChangeStop();
    if (currentBits != 0)
        hr = ChangeStart();
    return hr;
}

STDMETHODIMP CSourceSeeking::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
    // Under the lock: a 64-bit value is two stores on 32-bit Windows, and a read between
    // them would see half of the old value and half of the new.
    CAutoLock lock(m_pLock);
    if (pCurrent != nullptr)
        *pCurrent = m_rtStart;
    if (pStop != nullptr)
        *pStop = m_rtStop;
    return S_OK;
}

// The whole stream counts as available, from 0 to the duration. Either pointer may be null.
STDMETHODIMP CSourceSeeking::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
    if (pEarliest != nullptr)
        *pEarliest = 0;
    if (pLatest != nullptr) {
        CAutoLock lock(m_pLock);
        *pLatest = m_rtDuration;
    }
    return S_OK;
}

// --- rate ---

STDMETHODIMP CSourceSeeking::SetRate(double dRate) {
    {
        // The inner scope ends the lock before ChangeRate runs.
        CAutoLock lock(m_pLock);
        m_dRateSeeking = dRate;
    }
    return ChangeRate();
}

STDMETHODIMP CSourceSeeking::GetRate(double* pdRate) {
    CheckPointer(pdRate, E_POINTER);
    CAutoLock lock(m_pLock);
    *pdRate = m_dRateSeeking;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::GetPreroll(LONGLONG* pllPreroll) {
    CheckPointer(pllPreroll, E_POINTER);
    *pllPreroll = 0;
    return S_OK;
}
