// What a FLAC file made from an APE file carries besides the audio: the tag's items as Vorbis
// comments under the names players read, its cover items as pictures with the MIME type and
// size their headers give, and the original WAV file's pieces around the audio. Encoding is
// flac_output.cpp's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quillfen/ape.h"
#include "tools/apedec/audio_output.h"

namespace apedec {

// The tag's text items as comments: Title TITLE, Artist ARTIST, Album ALBUM, Album Artist
// ALBUMARTIST, Year DATE, Track "3/12" TRACKNUMBER 3 and TRACKTOTAL 12, Disc DISCNUMBER and
// DISCTOTAL likewise, every other text item under its name in capitals; each value of a list
// a comment of its own. Names compare without regard to case.
std::vector<std::pair<std::string, std::string>> TagComments(qape_decoder* decoder);

// The tag's cover items ("Cover Art (Front)", "Cover Art (Back)", any other "Cover Art (...)")
// as pictures of types 3, 4 and 0.
std::vector<Picture> TagPictures(qape_decoder* decoder);

// Fills the picture's MIME type, width, height, depth and colours from the image's header
// (JPEG, PNG, GIF, BMP); others get "application/octet-stream" and no size.
void ReadPictureHeader(Picture* picture);

// The pieces of the original WAV file around `dataBytes` bytes of audio: false, with the
// reason, when its header is not a RIFF WAVE file's chunks ending in the data chunk's header,
// or the trailing bytes are not whole chunks (after the data chunk's pad byte).
bool SplitWavFile(const ByteVector& header, const ByteVector& trailer, std::int64_t dataBytes,
                  std::vector<ByteVector>* pieces, std::string* why);

}  // namespace apedec
