// TestReader and its output pin: connecting by calling the peer's ReceiveConnection with the
// one stream type, and the reads with their faults under the filter's mutex. The plain state
// handling is the shared one-pin filter's (a reader has nothing to do while running: the peer
// pulls).
#include "test_reader_filter.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "test_com_support.h"

namespace readertest {

// --- the output pin: its references are the filter's ---

class TestReaderPin : public testcom::FilterPin<TestReader, IAsyncReader> {
public:
    TestReaderPin(TestReader* filter, const GUID& subtype)
        : FilterPin(filter, PINDIR_OUTPUT, L"Output") {
        // The one type offered is a plain byte stream with samples of one byte and no format
        // block. The subtype is the creator's choice; Connect and QueryAccept compare the major
        // type alone.
        m_mt.majortype = MEDIATYPE_Stream;
        m_mt.subtype = subtype;
        m_mt.bFixedSizeSamples = TRUE;
        m_mt.lSampleSize = 1;
        m_mt.formattype = GUID_NULL;
    }
    // IPin
    STDMETHODIMP Connect(IPin* receiver, const AM_MEDIA_TYPE* pmt) override {
        if (receiver == nullptr)
            return E_POINTER;
        // A null type or a GUID_NULL major type leaves the choice to this pin. A request for
        // MEDIATYPE_Audio is turned down before the peer is called.
        if (pmt != nullptr && !IsEqualGUID(pmt->majortype, GUID_NULL) &&
            !IsEqualGUID(pmt->majortype, m_mt.majortype))
            return VFW_E_TYPE_NOT_ACCEPTED;
        {
            // Held just for this test: the peer's reads during ReceiveConnection come back through
            // SyncRead and Length, which lock the same mutex and would deadlock.
            std::lock_guard<std::mutex> lock(m_filter->m_mutex);
            if (m_connected != nullptr)
                return VFW_E_ALREADY_CONNECTED;
        }
        // The peer opens the file during the call: no lock is held.
        HRESULT hr = receiver->ReceiveConnection(this, &m_mt);
        if (FAILED(hr))
            return hr;
        std::lock_guard<std::mutex> lock(m_filter->m_mutex);
        // Set once the peer has agreed, so a refused connection leaves the pin unconnected. The
        // reference added here is given back in Disconnect.
        m_connected = receiver;
        m_connected->AddRef();
        return S_OK;
    }
    STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    STDMETHODIMP Disconnect() override {
        std::lock_guard<std::mutex> lock(m_filter->m_mutex);
        if (m_connected == nullptr)
            return S_FALSE;
        m_connected->Release();
        m_connected = nullptr;
        return S_OK;
    }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override {
        if (pmt == nullptr)
            return E_POINTER;
        return IsEqualGUID(pmt->majortype, m_mt.majortype) ? S_OK : S_FALSE;
    }
    STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
    STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    // IAsyncReader: synchronous reads only.
    STDMETHODIMP RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*, IMemAllocator**) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Request(IMediaSample*, DWORD_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP WaitForNext(DWORD, IMediaSample** sample, DWORD_PTR* user) override {
        if (sample != nullptr)
            *sample = nullptr;
        if (user != nullptr)
            *user = 0;
        return E_NOTIMPL;
    }
    STDMETHODIMP SyncReadAligned(IMediaSample*) override { return E_NOTIMPL; }
    STDMETHODIMP SyncRead(LONGLONG position, LONG length, BYTE* buffer) override {
        return m_filter->Read(position, length, buffer);
    }
    STDMETHODIMP Length(LONGLONG* total, LONGLONG* available) override {
        return m_filter->Length(total, available);
    }
};

// --- the filter ---

TestReader* TestReader::Create(std::vector<std::uint8_t> bytes, const GUID& subtype) {
    return new TestReader(std::move(bytes), subtype);
}

TestReader::TestReader(std::vector<std::uint8_t> bytes, const GUID& subtype)
    : OnePinFilter(L"Test reader", L"Output"), m_bytes(std::move(bytes)) {
    // The pin counts its references on the filter, so the filter owns it outright and deletes it
    // in the destructor.
    m_pPin = new TestReaderPin(this, subtype);
}

TestReader::~TestReader() {
    delete m_pPin;
}

IPin* TestReader::OnlyPin() {
    return m_pPin;
}

// Starts a fault with a fresh cut state and delivered end, while the read counters run on; a test
// that changes faults must compare counts before and after.
void TestReader::SetFault(Fault fault, LONGLONG offset) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fault = fault;
    m_faultOffset = offset;
    m_cut = false;
    m_deliveredEnd = 0;
}

IPin* TestReader::OutputPin() {
    return m_pPin;
}

LONG TestReader::Reads() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reads;
}

LONG TestReader::FaultedReads() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_faultedReads;
}

// The furthest file offset handed over since the last SetFault, not a sum of bytes.
LONGLONG TestReader::DeliveredEnd() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deliveredEnd;
}

HRESULT TestReader::Read(LONGLONG position, LONG length, BYTE* buffer) {
    if (buffer == nullptr)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Reads with a bad range count too, but not those with a null buffer.
    m_reads++;
    const auto size = static_cast<LONGLONG>(m_bytes.size());
    // A position equal to the size is allowed and yields no bytes.
    if (position < 0 || length < 0 || position > size)
        return E_INVALIDARG;
    // Near the end the read shrinks: 20 bytes from 90 in a 100-byte file give 10 and S_FALSE.
    LONGLONG end = std::min<LONGLONG>(position + length, size);
    HRESULT hr = end - position == length ? S_OK : S_FALSE;
    // A read that ends exactly at the offset passes. With the offset at 50, 10 bytes from 40
    // succeed and 11 are faulted.
    const bool faulted =
        (m_fault == Fault::Fail || m_fault == Fault::Short || m_fault == Fault::ShortClaimingAll) &&
        end > m_faultOffset;
    if (faulted) {
        m_faultedReads++;
        if (m_fault == Fault::Fail)
            return E_FAIL;
        // Short: what lies before the offset, and the rest is missing.
        end = std::max(position, m_faultOffset);
        // With the offset at 50, 20 bytes from 40 give 10, and a read from 60 gives none: the
        // maximum keeps the end from falling before the position, which would make the copy size
        // negative.
        hr = S_FALSE;
        m_cut = true;
    }
    std::memcpy(buffer, m_bytes.data() + position, static_cast<std::size_t>(end - position));
    // Bytes of a short read whose length still claims the whole file count for nothing.
    if (end > position && !(hr == S_FALSE && m_fault == Fault::ShortClaimingAll))
        m_deliveredEnd = std::max(m_deliveredEnd, end);
    return hr;
}

HRESULT TestReader::Length(LONGLONG* total, LONGLONG* available) {
    if (total == nullptr || available == nullptr)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fault == Fault::LengthFails)
        return E_FAIL;
    *total = static_cast<LONGLONG>(m_bytes.size());
    // Under Short the file seems to shrink once a read has been cut: 100 bytes with the offset at
    // 50 are reported as 100 before and 50 after. ShortClaimingAll goes on reporting 100.
    if (m_fault == Fault::Short && m_cut)
        *total = m_faultOffset;
    *available = *total;
    return S_OK;
}

}  // namespace readertest
