// Writing apedec's outputs: the temporary file beside a regular target and its rename, direct
// writes to everything else, every failure with the system's reason; and the WAV sink.
#include "tools/apedec/output.h"

#include <cerrno>

#include "tools/apedec/system.h"

namespace apedec {

OutputFile::~OutputFile() {
    abandon();
}

bool OutputFile::fail(const std::string& what, int error) {
    m_failed = true;
    if (m_error.empty())
        m_error = shownName() + ": " + what + " (" + SystemReason(error) + ")";
    return false;
}

std::string OutputFile::shownName() const {
    return m_standardOutput ? "standard output" : m_target;
}

bool OutputFile::open(const std::string& target, bool replace) {
    m_target = target;
    if (target == "-") {
        m_standardOutput = true;
        MakeBinary(stdout);
        m_file = stdout;
        return true;
    }
    switch (KindOf(target)) {
        case PathKind::Directory:
            return fail("cannot be written", EISDIR);
        case PathKind::Other:
            // A device or a pipe: written as it is, and never removed.
            m_file = OpenFile(target, "wb");
            return m_file != nullptr || fail("cannot be written", errno);
        case PathKind::Regular:
            if (!replace) {
                m_failed = true;
                m_error = target + ": already exists (use -f to overwrite)";
                return false;
            }
            break;
        case PathKind::Missing:
            break;
    }
    m_file = CreateTemporaryBeside(target, &m_temporary);
    return m_file != nullptr || fail("cannot be written", errno);
}

void OutputFile::writeFailed() {
    fail("writing failed", errno);
}

bool OutputFile::commit() {
    if (m_failed || m_file == nullptr) {
        abandon();
        return false;
    }
    std::FILE* file = m_file;
    m_file = nullptr;
    if (std::fflush(file) != 0) {
        fail("writing failed", errno);
        if (!m_standardOutput)
            std::fclose(file);
        abandon();
        return false;
    }
    if (!m_standardOutput && std::fclose(file) != 0) {
        fail("writing failed", errno);
        abandon();
        return false;
    }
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

void OutputFile::abandon() {
    if (m_file != nullptr && !m_standardOutput)
        std::fclose(m_file);
    m_file = nullptr;
    if (!m_temporary.empty()) {
        RemoveFile(m_temporary);
        m_temporary.clear();
    }
}

namespace {

class StoredWavOutput final : public AudioOutput {
public:
    explicit StoredWavOutput(qape_decoder* of) : decoder(of) {}

    bool begin(std::FILE* file, const qape_format&, std::int64_t, const OutputMeta&,
               std::string* why) override {
        out = file;
        const void* header = nullptr;
        std::size_t headerSize = 0;
        const qape_error headerResult = qape_get_wav_header(decoder, &header, &headerSize);
        const qape_error trailerResult = qape_get_wav_trailer(decoder, &trailer, &trailerSize);
        // The stored sizes are hostile numbers too: the file must be able to hold them.
        if (headerResult == QAPE_ERROR_HEADER || trailerResult == QAPE_ERROR_HEADER) {
            *why = "the stored WAV header or trailing sizes do not fit the file";
            return false;
        }
        if (headerResult != QAPE_OK || trailerResult != QAPE_OK) {
            *why = "the stored WAV header or trailing bytes cannot be read";
            return false;
        }
        return Put(header, headerSize);
    }
    bool write(const unsigned char* pcm, std::size_t bytes) override { return Put(pcm, bytes); }
    bool finish(std::string*) override { return Put(trailer, trailerSize); }

private:
    bool Put(const void* data, std::size_t size) {
        return size == 0 || std::fwrite(data, 1, size, out) == size;
    }

    qape_decoder* decoder;
    std::FILE* out = nullptr;
    const void* trailer = nullptr;
    std::size_t trailerSize = 0;
};

}  // namespace

std::unique_ptr<AudioOutput> MakeStoredWavOutput(qape_decoder* decoder) {
    return std::unique_ptr<AudioOutput>(new StoredWavOutput(decoder));
}

}  // namespace apedec
