// The graph events that the source filter sends for applications, with codes from the range
// that DirectShow leaves to filters' own events (EC_USER and above). Players read them with
// IMediaEvent::GetEvent like any other event; they need nothing else of the filter.
#pragma once

#include <evcode.h>

// A frame of the file failed its check; playing goes on. Its blocks are silent from where it
// could not be decoded (a frame whose audio only disagrees with its checksum has gone out as
// decoded). Parameter 1 is the frame's index in the file (for a link file, in the image it
// names), parameter 2 is 0. Sent once for each failed frame that is played (again after a
// seek into it).
constexpr long EC_APE_DAMAGED_FRAME = EC_USER + 0x100;
