// CMediaType: an AM_MEDIA_TYPE that owns its format block (task allocator) and its pUnk
// reference, with deep copies and the equality that connection negotiation uses; plus the
// free helpers for plain AM_MEDIA_TYPE records handed across COM interfaces.
#pragma once

#include "platform/dshow/dshow_common.h"

class CMediaType : public AM_MEDIA_TYPE {
public:
    // All zero, fixed-size samples, sample size 1.
    CMediaType();
    explicit CMediaType(const GUID* majortype);
    CMediaType(const AM_MEDIA_TYPE& rt, HRESULT* phr = nullptr);
    CMediaType(const CMediaType& rt, HRESULT* phr = nullptr);
    ~CMediaType();

    CMediaType& operator=(const CMediaType& rt);
    CMediaType& operator=(const AM_MEDIA_TYPE& rt);

    // Equal when major type, subtype, format type, format length and format bytes agree.
    bool operator==(const CMediaType& rt) const;
    bool operator!=(const CMediaType& rt) const { return !(*this == rt); }

    HRESULT Set(const CMediaType& rt);
    HRESULT Set(const AM_MEDIA_TYPE& rt);

    const GUID* Type() const { return &majortype; }
    void SetType(const GUID* ptype) { majortype = *ptype; }
    void SetSubtype(const GUID* ptype) { subtype = *ptype; }
    void SetFormatType(const GUID* pformattype) { formattype = *pformattype; }

    ULONG FormatLength() const { return cbFormat; }
    BYTE* Format() const { return pbFormat; }
    // Replaces the format block with a copy of `length` bytes at pFormat.
    BOOL SetFormat(const BYTE* pFormat, ULONG length);
    // A new zero-filled format block of `length` bytes (null when it cannot be had).
    BYTE* AllocFormatBuffer(ULONG length);
    void ResetFormatBuffer();

    // Back to the default: the format block and pUnk are released.
    void InitMediaType();
    // True when every GUID that `ptype` specifies (not GUID_NULL) matches ours, and the
    // format too when it specifies a format type.
    BOOL MatchesPartial(const CMediaType* ppartial) const;
    BOOL IsPartiallySpecified() const;
};

// Releases the format block and pUnk of a record, leaving the rest.
void WINAPI FreeMediaType(AM_MEDIA_TYPE& mt);
// Frees a record made by CreateMediaType (or handed out by an enumerator).
void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt);
// A task-allocated deep copy, or null.
AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* pSrc);
// Deep copy into an existing record whose contents are overwritten (not freed).
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource);
