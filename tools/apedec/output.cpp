// Writing decode's outputs: the temporary file beside a regular target and its rename, direct
// writes to everything else, every failure with the system's reason.
#include "tools/apedec/output.h"

#include <cerrno>

#include "tools/apedec/system.h"

namespace apedec {

// Does nothing after a successful commit, which leaves both m_file and m_temporary empty.
OutputFile::~OutputFile() {
    abandon();
}

// Keeps only the first message, so a later failure during clean-up cannot hide the cause. Returns
// false so that callers can return its result directly.
bool OutputFile::fail(const std::string& what, int error) {
    m_failed = true;
    if (m_error.empty())
        m_error = shownName() + ": " + what + " (" + SystemReason(error) + ")";
    return false;
}

// The callers deal with PathKind::Other before this, each in its own way. A folder is refused even
// with -f.
bool OutputFile::mayReplace(PathKind kind, bool replace) {
    if (kind == PathKind::Directory)
        return fail("cannot be written", EISDIR);
    if (kind == PathKind::Regular && !replace) {
        m_failed = true;
        m_error = m_target + ": already exists (use -f to overwrite)";
        return false;
    }
    return true;
}

std::string OutputFile::shownName() const {
    return m_standardOutput ? "standard output" : m_target;
}

bool OutputFile::open(const std::string& target, bool replace) {
    m_target = target;
    // `replace` plays no part for standard output, and m_temporary stays empty, so commit has
    // nothing to rename.
    if (target == "-") {
        m_standardOutput = true;
        MakeBinary(stdout);
        m_file = stdout;
        return true;
    }
    const PathKind kind = KindOf(target);
    if (kind == PathKind::Other) {
        // A device or a pipe: written as it is, and never removed.
        m_file = OpenFile(target, "wb");
        return m_file != nullptr || fail("cannot be written", errno);
    }
    if (!mayReplace(kind, replace))
        return false;
    m_file = CreateTemporaryBeside(target, &m_temporary);
    return m_file != nullptr || fail("cannot be written", errno);
}

// "-" has no special meaning here. m_file stays null, so write() returns false for such an output.
bool OutputFile::openByName(const std::string& target, bool replace) {
    m_target = target;
    m_byName = true;
    const PathKind kind = KindOf(target);
    if (kind == PathKind::Other) {
        m_failed = true;
        m_error = target + ": not a regular file, which this output needs";
        return false;
    }
    if (!mayReplace(kind, replace))
        return false;
    std::FILE* file = CreateTemporaryBeside(target, &m_temporary);
    if (file == nullptr)
        return fail("cannot be written", errno);
    // Only the name is wanted; the empty file stays on disk to hold it until the format opens it.
    std::fclose(file);
    return true;
}

bool OutputFile::write(const void* data, std::size_t size) {
    if (m_failed || m_file == nullptr)
        return false;
    // A size of 0 succeeds without touching `data`. A short count is a failure, which also keeps
    // commit from renaming the incomplete file.
    if (size > 0 && std::fwrite(data, 1, size, m_file) != size)
        return fail("writing failed", errno);
    return true;
}

bool OutputFile::commit() {
    // The format must have finished and closed its file before this, since nothing is flushed
    // here.
    if (m_byName && !m_failed && !m_temporary.empty()) {
        if (!RenameOver(m_temporary, m_target)) {
            // Called before abandon(), whose own system calls could change errno.
            fail("cannot be replaced", errno);
            abandon();
            return false;
        }
        m_temporary.clear();
        return true;
    }
    if (m_failed || m_file == nullptr) {
        abandon();
        return false;
    }
    std::FILE* file = m_file;
    // Cleared first so that abandon() cannot close the same stream a second time on the error
    // paths below.
    m_file = nullptr;
    if (std::fflush(file) != 0) {
        fail("writing failed", errno);
        if (!m_standardOutput)
            std::fclose(file);
        abandon();
        return false;
    }
    // The result of fclose counts because buffered data can fail as late as this. Standard output
    // is flushed but left open.
    if (!m_standardOutput && std::fclose(file) != 0) {
        fail("writing failed", errno);
        abandon();
        return false;
    }
    // Renamed only after the close, since Windows generally refuses to rename an open file.
    if (!m_temporary.empty()) {
        if (!RenameOver(m_temporary, m_target)) {
            fail("cannot be replaced", errno);
            abandon();
            return false;
        }
        m_temporary.clear();
    }
    return true;
}

// Can be called repeatedly: each step clears what it released. The stream is closed before its
// file is removed, as Windows needs.
void OutputFile::abandon() {
    if (m_file != nullptr && !m_standardOutput)
        std::fclose(m_file);
    m_file = nullptr;
    if (!m_temporary.empty()) {
        RemoveFile(m_temporary);
        m_temporary.clear();
    }
}

}  // namespace apedec
