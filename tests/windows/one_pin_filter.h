// What the tests' own filters (the sink, the reader) share: the IBaseFilter part (the state,
// the clock and the graph that the filter joined, under one lock; the one pin that EnumPins
// and FindPin hand out; IUnknown for IBaseFilter and its bases, with a hook for a filter's
// further interfaces) and the IPin part of their pins that only reports the connection and
// the pin's facts. Like the filters themselves, it shares no code with the filter under test
// or its base classes.
#pragma once

#include <dshow.h>
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <mutex>

#include "test_com_support.h"

namespace testcom {

// Stop, Pause and Run only set the state: a filter that does more on them overrides them.
class OnePinFilter : public IBaseFilter {
public:
    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IPersist, IMediaFilter, IBaseFilter
    STDMETHODIMP GetClassID(CLSID* pClassID) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    STDMETHODIMP GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;
    STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* pVendorInfo) override;

protected:
    // `name` is what QueryFilterInfo reports, `pinId` the one name FindPin knows.
    OnePinFilter(const wchar_t* name, const wchar_t* pinId);
    virtual ~OnePinFilter();
    OnePinFilter(const OnePinFilter&) = delete;
    OnePinFilter& operator=(const OnePinFilter&) = delete;

    // The filter's pin, which the filter owns.
    virtual IPin* OnlyPin() = 0;
    // The filter's interfaces beyond IBaseFilter's: the pointer for `riid`, or null.
    virtual void* OtherInterface(REFIID riid);

    mutable std::mutex m_mutex;
    FILTER_STATE m_state = State_Stopped;
    IFilterGraph* m_pGraph = nullptr;  // not referenced: the graph holds the filter
    IReferenceClock* m_pClock = nullptr;

private:
    template <typename Filter, typename Other>
    friend class FilterPin;

    HRESULT SetState(FILTER_STATE state);

    volatile LONG m_cRef = 1;
    const wchar_t* const m_name;
    const wchar_t* const m_pinId;
};

// The IPin part of a test filter's pin that only reports: the peer and the type of the
// connection (under the filter's lock), the direction and the name, no media types proposed;
// and IUnknown for IPin and the pin's one other interface (Other), its references being the
// filter's. The derived pin connects, disconnects and streams.
template <typename Filter, typename Other>
class FilterPin : public IPin, public Other {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPin))
            *ppv = static_cast<IPin*>(this);
        else if (IsEqualIID(riid, __uuidof(Other)))
            *ppv = static_cast<Other*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return m_filter->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_filter->Release(); }

    STDMETHODIMP ConnectedTo(IPin** pin) override {
        if (pin == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_filter->m_mutex);
        *pin = m_connected;
        if (m_connected == nullptr)
            return VFW_E_NOT_CONNECTED;
        m_connected->AddRef();
        return S_OK;
    }
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override {
        if (pmt == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_filter->m_mutex);
        if (m_connected == nullptr) {
            std::memset(pmt, 0, sizeof(*pmt));
            return VFW_E_NOT_CONNECTED;
        }
        return CopyType(pmt, m_mt);
    }
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override {
        if (info == nullptr)
            return E_POINTER;
        info->pFilter = m_filter;
        m_filter->AddRef();
        info->dir = m_direction;
        std::memcpy(info->achName, m_name, NameBytes());
        return S_OK;
    }
    STDMETHODIMP QueryDirection(PIN_DIRECTION* dir) override {
        if (dir == nullptr)
            return E_POINTER;
        *dir = m_direction;
        return S_OK;
    }
    STDMETHODIMP QueryId(LPWSTR* id) override {
        if (id == nullptr)
            return E_POINTER;
        *id = static_cast<LPWSTR>(CoTaskMemAlloc(NameBytes()));
        if (*id == nullptr)
            return E_OUTOFMEMORY;
        std::memcpy(*id, m_name, NameBytes());
        return S_OK;
    }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override {
        if (ppEnum == nullptr)
            return E_POINTER;
        *ppEnum = new EmptyTypeEnum();
        return S_OK;
    }
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }

    Filter* const m_filter;
    IPin* m_connected = nullptr;
    AM_MEDIA_TYPE m_mt = {};

protected:
    // `name` is the pin's name and id, as its filter's FindPin knows it.
    FilterPin(Filter* filter, PIN_DIRECTION direction, const wchar_t* name)
        : m_filter(filter), m_direction(direction), m_name(name) {}
    virtual ~FilterPin() {
        if (m_connected != nullptr)
            m_connected->Release();
    }
    FilterPin(const FilterPin&) = delete;
    FilterPin& operator=(const FilterPin&) = delete;

private:
    std::size_t NameBytes() const { return (std::wcslen(m_name) + 1) * sizeof(wchar_t); }

    const PIN_DIRECTION m_direction;
    const wchar_t* const m_name;
};

}  // namespace testcom
