// TestReader: a stream reader of the tests' own, a filter with one output pin that serves a
// file's bytes from memory through IAsyncReader (synchronous reads and the length; the
// asynchronous requests are not offered), as the system's file reader does, and that fails
// or cuts short its reads from a chosen offset on, as a failing disk or a file that shrinks
// would. It counts the reads it serves. It shares no code with the filter under test or its
// base classes.
#pragma once

#include <dshow.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "one_pin_filter.h"

namespace readertest {

enum class Fault {
    None,
    // Every read that reaches the fault offset fails (E_FAIL).
    Fail,
    // Such a read delivers the bytes before the offset and returns S_FALSE; from then on
    // the length is the offset: the file ended there.
    Short,
    // The same short reads, but the length still claims the whole file.
    ShortClaimingAll,
    // Length fails (from the start).
    LengthFails,
};

class TestReaderPin;

class TestReader : public testcom::OnePinFilter {
public:
    // A new reader with one reference, serving `bytes` as MEDIATYPE_Stream of `subtype`.
    static TestReader* Create(std::vector<std::uint8_t> bytes, const GUID& subtype);

    void SetFault(Fault fault, LONGLONG offset);
    IPin* OutputPin();
    // SyncRead calls so far, those that met the fault, and the end of the furthest bytes that
    // a read delivered (not counting a short read whose length claims the whole file).
    LONG Reads() const;
    LONG FaultedReads() const;
    LONGLONG DeliveredEnd() const;

private:
    friend class TestReaderPin;
    TestReader(std::vector<std::uint8_t> bytes, const GUID& subtype);
    ~TestReader() override;
    IPin* OnlyPin() override;

    // The reads, under the lock.
    HRESULT Read(LONGLONG position, LONG length, BYTE* buffer);
    HRESULT Length(LONGLONG* total, LONGLONG* available);

    const std::vector<std::uint8_t> m_bytes;
    Fault m_fault = Fault::None;
    LONGLONG m_faultOffset = 0;
    bool m_cut = false;  // a short read has happened: the file ends at the fault offset
    LONG m_reads = 0;
    LONG m_faultedReads = 0;
    LONGLONG m_deliveredEnd = 0;
    TestReaderPin* m_pPin = nullptr;
};

}  // namespace readertest
