// The codec's front door: a file name becomes the decoder that fits the file. APE files
// (.ape, .mac) open directly; link files (.apl) open the block range of the image they name.
#pragma once

#include <cstdint>

#include "codec/codec_types.h"
#include "codec/decode/decoder.h"
#include "codec/io/stream_opener.h"
#include "codec/open_report.h"

namespace ape {

class ApeSource;

// Opens `path` and builds its decoder, or returns null. When `error` is given it always
// receives a code: 0 with a decoder; otherwise 5000 (no name), 1002 (an extension that is not
// handled, an invalid link file, a file that cannot be opened or read) or −1 (a file that no
// decoder accepts). The caller owns the decoder; destroying it closes everything. Every file
// (the audio, a link file and its image) is opened through `opener`. When `report` is given,
// a failure also says in words what is wrong (and, for a link file, with which image).
Decoder* OpenDecoder(const char16_t* path, CodecError* error, StreamOpener& opener = FileStreams(),
                     OpenReport* report = nullptr);

// Opens `path` as OpenDecoder does, and when the decoders refuse a file whose headers read (a
// version, level or shape they do not decode), gives a decoder that only describes it: it
// answers every query from the headers and decodes nothing (DecodeBlocks and SeekToBlock give
// −1). *decodable tells the two apart. *error and *report keep the decoders' refusal.
Decoder* OpenDescription(const char16_t* path, CodecError* error, StreamOpener& opener,
                         OpenReport* report, bool* decodable);

// Builds the decoder for an opened `source` restricted to [startBlock, finishBlock) (−1 for
// both: the whole file). Takes ownership of `source` in every case. On entry *error holds the
// result of the source's construction; a non-zero code destroys the source and is kept.
Decoder* CreateDecoder(ApeSource* source, std::int32_t startBlock, std::int32_t finishBlock,
                       CodecError* error, OpenReport* report = nullptr);

}  // namespace ape
