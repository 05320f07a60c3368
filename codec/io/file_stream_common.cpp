// The parts of FileStream that do not touch the platform: its name and its name checks, and
// the opener of files on disk. Opening, reading and positioning live in the per-platform files.
#include <new>

#include "codec/io/file_stream.h"
#include "codec/io/stream_opener.h"

namespace ape {

namespace {

class FileStreamOpener final : public StreamOpener {
public:
    ByteStream* OpenStream(const char16_t* path) override {
        auto* file = new (std::nothrow) FileStream();
        if (file != nullptr && file->Open(path) != 0) {
            delete file;
            file = nullptr;
        }
        return file;
    }
};

}  // namespace

StreamOpener& FileStreams() {
    static FileStreamOpener opener;
    return opener;
}

bool FileStream::FitsName(const char16_t* path) {
    if (path == nullptr)
        return false;
    std::int32_t length = 0;
    while (path[length] != 0) {
        if (++length >= MaxPathUnits)
            return false;
    }
    return true;
}

void FileStream::StoreName(const char16_t* path) {
    std::int32_t i = 0;
    for (; path[i] != 0 && i < MaxPathUnits - 1; ++i) name[i] = path[i];
    name[i] = 0;
}

std::int32_t FileStream::GetName(char16_t* buffer) {
    if (buffer == nullptr)
        return -1;
    std::int32_t i = 0;
    for (; name[i] != 0; ++i) buffer[i] = name[i];
    buffer[i] = 0;
    return 0;
}

}  // namespace ape
