// A sample grabber's callback that keeps the bytes of every sample it is shown, for the tests
// that compare what a graph of the system's filters hands on with the decoder's output.
#pragma once

#include <dshow.h>
#include <qedit.h>
#include <windows.h>

#include <cstdint>
#include <vector>

namespace graphtest {

class SampleCollector : public ISampleGrabberCB {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(ISampleGrabberCB))) {
            *ppv = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the test's stack for the whole graph.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double, IMediaSample* sample) override {
        BYTE* data = nullptr;
        if (sample != nullptr && SUCCEEDED(sample->GetPointer(&data)) && data != nullptr)
            bytes.insert(bytes.end(), data, data + sample->GetActualDataLength());
        return S_OK;
    }
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }
    virtual ~SampleCollector() = default;
    std::vector<std::uint8_t> bytes;  // written by the streaming thread until the stop
};

}  // namespace graphtest
