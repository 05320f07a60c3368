// The graph events that the source filter sends for applications, with codes from the range
// that DirectShow leaves to filters' own events (EC_USER and above), and the same news from
// the Media Foundation source. Players read them with IMediaEvent::GetEvent, or from the
// source's events and samples, like any other; they need nothing else of the module.
#pragma once

#include <evcode.h>
#include <guiddef.h>

// A frame of the file failed its check; playing goes on. Its blocks are silent from where it
// could not be decoded (a frame whose audio only disagrees with its checksum has gone out as
// decoded). Parameter 1 is the frame's index in the file (for a link file, in the image it
// names), parameter 2 is 0. Sent once for each failed frame that is played (again after a
// seek into it).
constexpr long EC_APE_DAMAGED_FRAME = EC_USER + 0x100;

// The Media Foundation source's word of the same: a sample that holds blocks of a frame that
// failed its check carries an attribute of this GUID (UINT32, the frame's index in the file,
// counted as above; the first such frame when the sample spans two), and the source queues
// an MEExtendedType event whose extended type is this GUID and whose value (VT_UI4) is the
// frame's index, once for each failed frame that is played (again after a seek into it).
// {D6B8084A-3DB3-4802-B6F8-B0C5E0F4BB61}
constexpr GUID MF_APE_DAMAGED_FRAME = {
    0xd6b8084a, 0x3db3, 0x4802, {0xb6, 0xf8, 0xb0, 0xc5, 0xe0, 0xf4, 0xbb, 0x61}};
