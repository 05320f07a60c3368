// Where decode writes the WAV file an APE file stores: standard output, a file that is not a
// regular one (a device, a pipe), written directly and never removed, or a regular file,
// written under a temporary name in its folder and renamed over the target only once
// complete, so that a failure leaves an existing target as it was.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "quillfen/ape.h"

namespace apedec {

enum class PathKind;  // tools/apedec/system.h

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // abandons what was not committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens `target` ("-": standard output). An existing regular file is replaced only with
    // `replace`. False with error() set.
    bool open(const std::string& target, bool replace);
    // For a format that opens its file by name itself (FLAC, which rewrites its start when
    // done; the track files): makes the temporary file beside the regular file `target` and
    // leaves it closed, for the format to open at temporaryName(). A target that exists and
    // is not a regular file is refused, never removed. False with error() set.
    bool openByName(const std::string& target, bool replace);
    const std::string& temporaryName() const { return m_temporary; }
    // False once a write has failed (error() says why); later writes do nothing.
    bool write(const void* data, std::size_t size);
    // Finishes the output: flushes, closes and renames the temporary file over the target.
    // False with error() set; the temporary file is then gone and the target as it was.
    bool commit();
    // Gives up: removes the temporary file, if any; never the target.
    void abandon();

    // The target as messages name it ("standard output" for "-").
    std::string shownName() const;
    // "TARGET: cannot be written (REASON)" and the like, after a failure.
    const std::string& error() const { return m_error; }

private:
    bool fail(const std::string& what, int error);
    // False, with the reason, for a folder, or for an existing file without -f.
    bool mayReplace(PathKind kind, bool replace);

    std::string m_target;
    std::string m_temporary;  // empty when writing to the target directly
    std::FILE* m_file = nullptr;
    bool m_standardOutput = false;
    bool m_byName = false;
    bool m_failed = false;
    std::string m_error;
};

}  // namespace apedec
