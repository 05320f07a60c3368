// Small COM pieces that the tests' own filters (the sink, the reader) share: the IUnknown of
// an object with one interface, enumerators of no media types and of one pin, and copying
// and freeing media types with the task allocator.
#pragma once

#include <dshow.h>
#include <windows.h>

#include <cstring>

namespace testcom {

// IUnknown of a small object with one interface, created with one reference.
template <typename Interface>
class SingleInterface : public Interface {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(Interface))) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_cRef); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG n = InterlockedDecrement(&m_cRef);
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }
    virtual ~SingleInterface() = default;

private:
    volatile LONG m_cRef = 1;
};

// An enumerator of no media types, for pins that propose none.
class EmptyTypeEnum : public SingleInterface<IEnumMediaTypes> {
public:
    STDMETHODIMP Next(ULONG, AM_MEDIA_TYPE**, ULONG* fetched) override {
        if (fetched != nullptr)
            *fetched = 0;
        return S_FALSE;
    }
    STDMETHODIMP Skip(ULONG) override { return S_FALSE; }
    STDMETHODIMP Reset() override { return S_OK; }
    STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override {
        if (ppEnum == nullptr)
            return E_POINTER;
        *ppEnum = new EmptyTypeEnum();
        return S_OK;
    }
};

// An enumerator over a filter's one pin.
class OnePinEnum : public SingleInterface<IEnumPins> {
public:
    OnePinEnum(IPin* pin, ULONG position) : m_pin(pin), m_position(position) { m_pin->AddRef(); }
    ~OnePinEnum() override { m_pin->Release(); }
    STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override {
        if (pins == nullptr)
            return E_POINTER;
        ULONG n = 0;
        if (count > 0 && m_position == 0) {
            pins[0] = m_pin;
            m_pin->AddRef();
            m_position = 1;
            n = 1;
        }
        if (fetched != nullptr)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        if (count == 0)
            return S_OK;
        bool ok = count == 1 && m_position == 0;
        m_position = 1;
        return ok ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        m_position = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumPins** ppEnum) override {
        if (ppEnum == nullptr)
            return E_POINTER;
        *ppEnum = new OnePinEnum(m_pin, m_position);
        return S_OK;
    }

private:
    IPin* m_pin;
    ULONG m_position;
};

inline void FreeType(AM_MEDIA_TYPE& mt) {
    if (mt.pbFormat != nullptr)
        CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk != nullptr)
        mt.pUnk->Release();
    mt.pbFormat = nullptr;
    mt.cbFormat = 0;
    mt.pUnk = nullptr;
}

inline HRESULT CopyType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE& source) {
    *target = source;
    target->pbFormat = nullptr;
    target->cbFormat = 0;
    if (source.cbFormat != 0 && source.pbFormat != nullptr) {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source.cbFormat));
        if (target->pbFormat == nullptr)
            return E_OUTOFMEMORY;
        std::memcpy(target->pbFormat, source.pbFormat, source.cbFormat);
        target->cbFormat = source.cbFormat;
    }
    if (target->pUnk != nullptr)
        target->pUnk->AddRef();
    return S_OK;
}

}  // namespace testcom
