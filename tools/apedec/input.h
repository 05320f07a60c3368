// The inputs that apedec's commands take: a file by its name or "-" for standard input. An
// APE file is known by its bytes, whatever its name. A name that the library opens by itself
// (.ape, .mac; .apl for link files, text that names their image) is handed to it, so that it
// finds what lies beside the file; any other input is read through the library's reader
// callbacks over a file that apedec opened itself (by its UTF-8 name, wide on Windows). Input
// that cannot seek (a pipe) is first copied to an unnamed scratch file: memory stays bounded.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/apedec/tool_common.h"

namespace apedec {

class SharedFile;
struct ReaderState;

class Input {
public:
    enum class Purpose { Decode, Describe };

    // Opens `argument` ("-": standard input); null, after its error line in `log`, when it
    // cannot be used. Describe also opens a file that no decoder takes (see
    // qape_open_file_info).
    static std::unique_ptr<Input> Open(const std::string& argument, Purpose purpose, Log& log);
    ~Input();

    qape_decoder* decoder() const { return m_decoder.get(); }
    // The name as the user gave it, for messages.
    const std::string& name() const { return m_name; }
    bool isStandardInput() const { return m_name == "-"; }
    // Another decoder over the same input, for a thread of its own; null when it cannot be
    // opened. Safe to call from several threads at once.
    DecoderPtr openAnother();
    // What the library said of a file that decodes but ends early (the file's error line
    // already holds it); empty for a whole file. Such a file has frames that fail.
    const std::string& note() const { return m_note; }

private:
    Input() = default;
    DecoderPtr openReader(Purpose purpose, char* message, std::size_t size, qape_error* error);

    std::string m_name;
    std::string m_path;  // set for the names that the library opens by name
    std::shared_ptr<SharedFile> m_file;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<ReaderState>> m_readers;
    DecoderPtr m_decoder;
    std::string m_note;
};

// True when `name` ends in .apl, whatever its case.
bool IsLinkFileName(const std::string& name);

}  // namespace apedec
