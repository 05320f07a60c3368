// ApeParserInputPin, the parser's input "Input": it takes a stream reader's output and has
// the output pin open the file through the reader's IAsyncReader. A stream that is not an
// APE file is refused at connection, so that a graph builder moves on to other parsers.
#pragma once

#include "platform/dshow/pull_input_pin.h"

namespace apefilter {

class ApeOutputPin;

class ApeParserInputPin : public CPullInputPin {
public:
    // `pOutput` is the filter's output pin, which lives as long as this one.
    ApeParserInputPin(HRESULT* phr, CBaseFilter* pFilter, CCritSec* pLock, ApeOutputPin* pOutput,
                      LPCWSTR pPinName);

    // A byte stream (MEDIATYPE_Stream). Its subtype is ours when the reader's check bytes saw
    // the signature at the start; any other subtype (none, or one that another format's check
    // bytes gave) may still be an APE file whose signature stands behind an ID3v2 tag or
    // junk, which opening the file looks for.
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    // Opens the file through the reader: VFW_E_TYPE_NOT_ACCEPTED when it is not APE.
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    // Closes the file and disconnects the output, whose connection was made for that file.
    HRESULT BreakConnect() override;

private:
    ApeOutputPin* const m_pOutput;
};

}  // namespace apefilter
