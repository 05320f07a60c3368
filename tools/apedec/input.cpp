// Opening apedec's inputs: link files by name through the library; everything else through
// reader callbacks over a file apedec holds open, read by position so that the decoders of
// several threads share it; input that cannot seek is copied to a scratch file first.
#include "tools/apedec/input.h"

#include <cerrno>
#include <cstdio>

#include "tools/apedec/system.h"

namespace apedec {

// An open file that every decoder of one input reads by position.
class SharedFile {
public:
    SharedFile(std::FILE* file, long long size, bool owned)
        : m_file(file), m_size(size), m_owned(owned) {}
    ~SharedFile() {
        if (m_owned)
            std::fclose(m_file);
    }
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;
    std::FILE* file() const { return m_file; }
    long long size() const { return m_size; }

private:
    std::FILE* m_file;
    long long m_size;
    bool m_owned;
};

// One decoder's place in a shared file.
struct ReaderState {
    SharedFile* file;
    long long position;
};

namespace {

std::int64_t ReadCallback(void* context, void* buffer, std::int32_t size) {
    auto* state = static_cast<ReaderState*>(context);
    if (size <= 0)
        return 0;
    const long long got = ReadAt(state->file->file(), state->position, buffer, size);
    if (got > 0)
        state->position += got;
    return got;
}

int SeekCallback(void* context, std::int64_t position) {
    auto* state = static_cast<ReaderState*>(context);
    if (position < 0)
        return -1;
    state->position = position;
    return 0;
}

std::int64_t SizeCallback(void* context) {
    return static_cast<ReaderState*>(context)->file->size();
}

constexpr char kCannotRead[] = "the file does not exist or cannot be read";

// Copies `from` to the end into a new scratch file; null after the error line.
std::FILE* Spool(std::FILE* from, const std::string& name, Log& log) {
    std::FILE* scratch = CreateScratchFile();
    if (scratch == nullptr) {
        ReportError(log, name, StatusRead,
                    "cannot make a scratch file to hold the input (" + SystemReason(errno) + ")");
        return nullptr;
    }
    std::vector<char> chunk(1 << 16);
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), from);
        if (got > 0 && std::fwrite(chunk.data(), 1, got, scratch) != got) {
            ReportError(log, name, StatusRead,
                        "cannot hold the input in a scratch file (" + SystemReason(errno) + ")");
            std::fclose(scratch);
            return nullptr;
        }
        if (got < chunk.size()) {
            if (std::ferror(from)) {
                ReportError(log, name, StatusRead,
                            std::string(kCannotRead) + " (" + SystemReason(errno) + ")");
                std::fclose(scratch);
                return nullptr;
            }
            break;
        }
    }
    if (std::fflush(scratch) != 0) {
        ReportError(log, name, StatusRead,
                    "cannot hold the input in a scratch file (" + SystemReason(errno) + ")");
        std::fclose(scratch);
        return nullptr;
    }
    return scratch;
}

}  // namespace

bool EndsWith(const std::string& name, const char* extension) {
    if (name.size() < 4)
        return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return end == extension;
}

bool IsLinkFileName(const std::string& name) {
    return EndsWith(name, ".apl");
}

Input::~Input() = default;

DecoderPtr Input::openReader(Purpose purpose, char* message, std::size_t size, qape_error* error) {
    std::unique_ptr<ReaderState> state(new ReaderState{m_file.get(), 0});
    const qape_reader reader{state.get(), ReadCallback, SeekCallback, SizeCallback};
    qape_decoder* opened = nullptr;
    *error = purpose == Purpose::Describe ? qape_open_reader_info(&reader, &opened, message, size)
                                          : qape_open_reader(&reader, &opened, message, size);
    DecoderPtr decoder(opened);
    if (decoder) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_readers.push_back(std::move(state));
    }
    return decoder;
}

DecoderPtr Input::openAnother() {
    qape_error error = QAPE_OK;
    if (!m_path.empty()) {
        qape_decoder* opened = nullptr;
        qape_open_file(m_path.c_str(), &opened, nullptr, 0);
        return DecoderPtr(opened);
    }
    return openReader(Purpose::Decode, nullptr, 0, &error);
}

std::unique_ptr<Input> Input::Open(const std::string& argument, Purpose purpose, Log& log) {
    std::unique_ptr<Input> input(new Input);
    input->m_name = argument;
    char message[1024] = "";
    qape_error error = QAPE_OK;
    // Names the library takes are opened by name, so that it finds what lies beside the file
    // (a link file's image, a cue sheet); any other name through the reader.
    if (argument != "-" &&
        (IsLinkFileName(argument) || EndsWith(argument, ".ape") || EndsWith(argument, ".mac"))) {
        input->m_path = argument;
        qape_decoder* opened = nullptr;
        error = qape_open_file_info(argument.c_str(), &opened, message, sizeof message);
        input->m_decoder.reset(opened);
    } else {
        std::FILE* file = nullptr;
        bool owned = true;
        if (argument == "-") {
            file = stdin;
            owned = false;
            MakeBinary(stdin);
        } else if (KindOf(argument) == PathKind::Directory) {
            errno = EISDIR;
        } else {
            file = OpenFile(argument, "rb");
        }
        if (file == nullptr) {
            ReportError(log, argument, StatusInvalidInput,
                        std::string(kCannotRead) + " (" + SystemReason(errno) + ")");
            return nullptr;
        }
        long long size = RegularFileSize(file);
        if (size < 0) {
            std::FILE* scratch = Spool(file, argument, log);
            if (owned)
                std::fclose(file);
            if (scratch == nullptr)
                return nullptr;
            file = scratch;
            owned = true;
            size = RegularFileSize(file);
        }
        input->m_file = std::make_shared<SharedFile>(file, size, owned);
        input->m_decoder = input->openReader(Purpose::Describe, message, sizeof message, &error);
    }
    if (!input->m_decoder) {
        ReportError(log, argument, OpenStatusOf(error), message);
        return nullptr;
    }
    qape_file_info info{};
    const bool decodable =
        qape_get_file_info(input->decoder(), &info) == QAPE_OK && info.decodable != 0;
    if (purpose == Purpose::Decode && !decodable) {
        ReportError(log, argument, StatusGeneral, message);
        return nullptr;
    }
    // A file that decodes says here when it ends before the data its headers describe.
    if (decodable && message[0] != '\0' && std::string(message) != qape_error_text(QAPE_OK)) {
        input->m_note = message;
        log.err(argument + ": " + input->m_note + "\n");
    }
    return input;
}

}  // namespace apedec
