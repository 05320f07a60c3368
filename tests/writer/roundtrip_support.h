// Shared pieces of the writer's round-trip tests: building a WAV-shaped input from a test
// signal, writing it as an APE file into a temporary folder, and decoding through the codec.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/decode/decoder.h"
#include "writer/lib/ape_file_writer.h"
#include "writer/lib/signal_generator.h"
#include "writer/lib/wav_file.h"

namespace roundtrip {

using Bytes = std::vector<std::uint8_t>;

// The audio as apewrite would see it after reading a plain WAV file.
fixture::PcmAudio MakeAudio(fixture::Signal signal, int channels, int bits, std::int64_t blocks,
                            std::uint32_t seed, std::int32_t sampleRate = 44100);

std::unique_ptr<ape::Decoder> Open(const std::string& path, ape::CodecError* error);
// Writes `bytes` as the file `path`, then opens it.
std::unique_ptr<ape::Decoder> WriteAndOpen(const std::string& path, const Bytes& bytes,
                                           ape::CodecError* error);

// Decodes `blocks` blocks in calls of `chunk` blocks. Returns the bytes; `results` gets the
// code of every call, `retrieved` the total count.
Bytes DecodeAll(ape::Decoder& decoder, std::int64_t blocks, std::int32_t blockAlign,
                std::int32_t chunk, std::vector<ape::CodecError>* results, std::int64_t* retrieved);

void WriteFile(const std::string& path, const Bytes& bytes);

// Writes the link file `link`, naming blocks `start` to `finish` of "image.ape" beside it (the
// file of `audio`), and expects it to decode to exactly those blocks, every call passing.
void ExpectLinkRangeDecodes(const std::string& link, std::int64_t start, std::int64_t finish,
                            const fixture::PcmAudio& audio);

}  // namespace roundtrip
