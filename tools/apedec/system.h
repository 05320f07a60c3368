// What apedec needs of the operating system, with names in UTF-8 everywhere: the command
// line, opening files, the kind of a path, a temporary file beside a target and its rename
// over it, and text to standard output and error (a Windows console gets the characters
// through its wide-text call, anything else UTF-8 bytes).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace apedec {

// The arguments after the program's name, in UTF-8 (on Windows, read from the wide command
// line, so that every name arrives whole, whatever the code page).
std::vector<std::string> Arguments(int argc, char** argv);

// fopen with a UTF-8 name; null with errno set.
std::FILE* OpenFile(const std::string& name, const char* mode);

// Reads up to `size` bytes at `offset` of an open file without moving its position (safe on
// several threads at once): the count read, 0 at the end, -1 on failure.
long long ReadAt(std::FILE* file, long long offset, void* buffer, int size);
// The size of an open regular file; -1 for anything else (a pipe, a terminal, a device).
long long RegularFileSize(std::FILE* file);
// A new unnamed file for scratch data, removed when closed; null with errno set.
std::FILE* CreateScratchFile();

// What a name is on disk.
enum class PathKind { Missing, Regular, Directory, Other };
PathKind KindOf(const std::string& name);

// Creates `name` as a folder (its parent must exist); true when it exists as one afterwards.
bool MakeDirectory(const std::string& name);

// A new file beside `target` (in its folder), open for writing, under a short name of its own,
// stored in *temporary; null with errno set when none can be made.
std::FILE* CreateTemporaryBeside(const std::string& target, std::string* temporary);
// Renames `from` over `to`, replacing it; false with errno set.
bool RenameOver(const std::string& from, const std::string& to);
// Removes a file; false when it could not be.
bool RemoveFile(const std::string& name);

// Standard input and output in binary mode (Windows translates line ends otherwise).
void MakeBinary(std::FILE* stream);

// The system's words for errno value `error`.
std::string SystemReason(int error);

// Text in UTF-8 to standard output or error, whole. Both are flushed before a write to the
// other, so that a terminal shows them in the order written.
void WriteOut(const std::string& text);
void WriteErr(const std::string& text);

// printf into a string.
#if defined(__MINGW_PRINTF_FORMAT)
#define APEDEC_PRINTF_LIKE __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)))
#elif defined(__GNUC__)
#define APEDEC_PRINTF_LIKE __attribute__((format(printf, 1, 2)))
#else
#define APEDEC_PRINTF_LIKE
#endif
std::string Format(const char* format, ...) APEDEC_PRINTF_LIKE;

}  // namespace apedec
