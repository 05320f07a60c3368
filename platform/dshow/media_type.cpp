// CMediaType and the AM_MEDIA_TYPE helpers. Format blocks always come from the COM task
// allocator, because records handed across interfaces are freed by their receivers that way.
#include "platform/dshow/media_type.h"

#include <cstring>

// Implements deep copying and release of media type records, as free functions and as the class
// that owns such a record. Copying goes through CopyMediaType, which duplicates the format block
// and takes a reference on pUnk; release goes through FreeMediaType, which nulls what it drops, so
// a second call does nothing. The class's copy constructors and assignments funnel into Set, which
// frees the old contents before copying. A target given to CopyMediaType directly must hold
// nothing owned, since its pointers are overwritten.
void WINAPI FreeMediaType(AM_MEDIA_TYPE& mt) {
    if (mt.cbFormat != 0 || mt.pbFormat != nullptr) {
        CoTaskMemFree(mt.pbFormat);
        mt.cbFormat = 0;
        mt.pbFormat = nullptr;
    }
    if (mt.pUnk != nullptr) {
        mt.pUnk->Release();
        mt.pUnk = nullptr;
    }
}

void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt) {
    if (pmt == nullptr)
        return;
    // The contents go first, because their pointers are read from the record that the next call
    // frees.
    FreeMediaType(*pmt);
    CoTaskMemFree(pmt);
}

HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource) {
    CheckPointer(pmtTarget, E_POINTER);
    CheckPointer(pmtSource, E_POINTER);
    if (pmtTarget == pmtSource)
        return S_OK;
    *pmtTarget = *pmtSource;
    // The plain assignment above shared the source's pointers; from here the target gets its own
    // block, or none if either length or pointer is empty.
    if (pmtSource->cbFormat != 0 && pmtSource->pbFormat != nullptr) {
        pmtTarget->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(pmtSource->cbFormat));
        if (pmtTarget->pbFormat == nullptr) {
            pmtTarget->cbFormat = 0;
            // This pointer was copied without AddRef, so keeping it would let a later
            // FreeMediaType release the source's reference.
            pmtTarget->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(pmtTarget->pbFormat, pmtSource->pbFormat, pmtSource->cbFormat);
    } else {
        pmtTarget->cbFormat = 0;
        pmtTarget->pbFormat = nullptr;
    }
    if (pmtTarget->pUnk != nullptr)
        pmtTarget->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* pSrc) {
    if (pSrc == nullptr)
        return nullptr;
    auto* pMediaType = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (pMediaType == nullptr)
        return nullptr;
    // A failed copy leaves nothing owned inside, so freeing the record alone is enough.
    if (FAILED(CopyMediaType(pMediaType, pSrc))) {
        CoTaskMemFree(pMediaType);
        return nullptr;
    }
    return pMediaType;
}

namespace {

// Overwrites the pointers without releasing them, so callers must have freed or never set them.
void ZeroDefaults(AM_MEDIA_TYPE& mt) {
    std::memset(&mt, 0, sizeof(mt));
    mt.bFixedSizeSamples = TRUE;
    mt.lSampleSize = 1;
}

}  // namespace

CMediaType::CMediaType() : AM_MEDIA_TYPE() {
    ZeroDefaults(*this);
}

CMediaType::CMediaType(const GUID* type) : CMediaType() {
    majortype = *type;
}

// Delegating to the default constructor first gives Set null pointers to free instead of garbage.
CMediaType::CMediaType(const AM_MEDIA_TYPE& rt, HRESULT* phr) : CMediaType() {
    HRESULT hr = Set(rt);
    if (phr != nullptr)
        *phr = hr;
}

CMediaType::CMediaType(const CMediaType& rt, HRESULT* phr) : CMediaType() {
    HRESULT hr = Set(rt);
    if (phr != nullptr)
        *phr = hr;
}

CMediaType::~CMediaType() {
    FreeMediaType(*this);
}

// The result of Set is dropped: when memory runs out the object silently holds the defaults, so
// call Set where failure matters.
CMediaType& CMediaType::operator=(const CMediaType& rt) {
    Set(rt);
    return *this;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& rt) {
    Set(rt);
    return *this;
}

bool CMediaType::operator==(const CMediaType& rt) const {
    return IsEqualGUID(majortype, rt.majortype) && IsEqualGUID(subtype, rt.subtype) &&
           IsEqualGUID(formattype, rt.formattype) && cbFormat == rt.cbFormat &&
           (cbFormat == 0 || std::memcmp(pbFormat, rt.pbFormat, cbFormat) == 0);
}

HRESULT CMediaType::Set(const CMediaType& rt) {
    // The cast picks the other overload; without it this would call itself forever.
    return Set(static_cast<const AM_MEDIA_TYPE&>(rt));
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& rt) {
    if (&rt == static_cast<const AM_MEDIA_TYPE*>(this))
        return S_OK;
    FreeMediaType(*this);
    HRESULT hr = CopyMediaType(this, &rt);
    if (FAILED(hr))
        ZeroDefaults(*this);
    return hr;
}

BOOL CMediaType::SetFormat(const BYTE* pFormat, ULONG length) {
    if (AllocFormatBuffer(length) == nullptr)
        return FALSE;
    if (length != 0)
        std::memcpy(pbFormat, pFormat, length);
    return TRUE;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
    if (length == 0) {
        ResetFormatBuffer();
        return nullptr;
    }
    // An equal length reuses the block, so its address stays the same and its old bytes are
    // zeroed.
    if (cbFormat == length) {
        std::memset(pbFormat, 0, length);
        return pbFormat;
    }
    // Allocated before the old block is released: if growing from 40 to 88 bytes fails, the 40
    // bytes remain intact.
    auto* pNew = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (pNew == nullptr)
        return nullptr;
    std::memset(pNew, 0, length);
    ResetFormatBuffer();
    pbFormat = pNew;
    cbFormat = length;
    return pbFormat;
}

void CMediaType::ResetFormatBuffer() {
    CoTaskMemFree(pbFormat);
    cbFormat = 0;
    pbFormat = nullptr;
}

void CMediaType::InitMediaType() {
    FreeMediaType(*this);
    ZeroDefaults(*this);
}

BOOL CMediaType::MatchesPartial(const CMediaType* ppartial) const {
    if (!IsEqualGUID(ppartial->majortype, GUID_NULL) &&
        !IsEqualGUID(majortype, ppartial->majortype))
        return FALSE;
    if (!IsEqualGUID(ppartial->subtype, GUID_NULL) && !IsEqualGUID(subtype, ppartial->subtype))
        return FALSE;
    // With GUID_NULL here the format block is not compared at all; a partial type naming only a
    // major type accepts any subtype and format.
    if (!IsEqualGUID(ppartial->formattype, GUID_NULL)) {
        if (!IsEqualGUID(formattype, ppartial->formattype))
            return FALSE;
        if (cbFormat != ppartial->cbFormat)
            return FALSE;
        if (cbFormat != 0 && std::memcmp(pbFormat, ppartial->pbFormat, cbFormat) != 0)
            return FALSE;
    }
    return TRUE;
}

BOOL CMediaType::IsPartiallySpecified() const {
    // A null subtype alone does not make the type partial.
    return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(formattype, GUID_NULL);
}
