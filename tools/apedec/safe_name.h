// File names made from texts of a cue sheet or a tag, safe on every file system the tool's
// users copy files to: no reserved characters or device names of Windows, no trailing dots
// or spaces (which Windows drops), no control characters, and short enough for any of them.
#pragma once

#include <cstddef>
#include <string>

namespace apedec {

// Most bytes of a file name: ext4 and most others allow 255 bytes, NTFS 255 UTF-16 units.
constexpr std::size_t kMaxNameBytes = 255;

// `text` (UTF-8) as a name part: each of < > : " / \ | ? * and each control character becomes
// '_', spaces at the start and spaces and dots at the end go, and the name is cut (at a
// character's end) to `maxBytes`. May be empty.
std::string SafeNamePart(const std::string& text, std::size_t maxBytes);

// "NN - Title.ext" for a track (the number with two digits at least), just "NN.ext" when the
// title leaves nothing; the whole name at most kMaxNameBytes bytes. `extension` starts with '.'.
// Starting with the number, the name is never one of the device names that Windows keeps for
// itself (CON, NUL, COM1, ...), whatever the title.
std::string TrackFileName(int number, const std::string& title, const std::string& extension);

}  // namespace apedec
