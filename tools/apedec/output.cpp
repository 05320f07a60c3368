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

bool OutputFile::write(const void* data, std::size_t size) {
    if (m_failed || m_file == nullptr)
        return false;
    if (size > 0 && std::fwrite(data, 1, size, m_file) != size)
        return fail("writing failed", errno);
    return true;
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

class WavSink final : public AudioSink {
public:
    explicit WavSink(OutputFile& file) : out(file) {}

    bool begin(qape_decoder* decoder, std::string* why) override {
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
        return out.write(header, headerSize);
    }
    bool pcm(const unsigned char* data, std::size_t size) override { return out.write(data, size); }
    bool end() override { return out.write(trailer, trailerSize); }

private:
    OutputFile& out;
    const void* trailer = nullptr;
    std::size_t trailerSize = 0;
};

}  // namespace

std::unique_ptr<AudioSink> MakeWavSink(OutputFile& out) {
    return std::unique_ptr<AudioSink>(new WavSink(out));
}

}  // namespace apedec
