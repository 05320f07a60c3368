// What every apedec command shares: file names from the command line as the codec takes
// them, the one-line error report, and help detection.
#pragma once

#include <memory>
#include <string>

#include "codec/codec_types.h"
#include "codec/decode/decoder.h"
#include "codec/open_report.h"

namespace ape {
class ApeSource;
}

namespace apedec {

// A command-line path as UTF-16: UTF-8 on POSIX, the ANSI code page on Windows.
std::u16string PathArgument(const char* argument);

// "PATH: error CODE: WORDS" on stderr; the words of `report` when it names a problem.
void ReportError(const char* path, ape::CodecError code, const ape::OpenReport* report = nullptr);

// Opens a file by name for decoding; null with *error and *report filled on failure.
std::unique_ptr<ape::Decoder> OpenDecoding(const std::u16string& path, ape::CodecError* error,
                                           ape::OpenReport* report);

// Opens an APE file (.ape, .mac) for its information; null with *error set on failure.
std::unique_ptr<ape::ApeSource> OpenSource(const char* path, ape::CodecError* error);

bool IsHelpOption(const char* argument);

}  // namespace apedec
