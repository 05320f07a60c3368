// The parts of FileStream that do not touch the platform: opening and closing, the read loop,
// the name and its checks, and the opener of files on disk. The system
// calls behind them, positioning and sizes live in the per-platform files.
#include <new>

#include "codec/codec_types.h"
#include "codec/io/file_stream.h"
#include "codec/io/stream_opener.h"

namespace ape {

namespace {

class FileStreamOpener final : public StreamOpener {
public:
    ByteStream* OpenStream(const char16_t* path) override { return OpenExplained(path, nullptr); }
    // The caller owns the returned stream. Null means that either the allocation or the opening
    // failed; only a failed opening fills *why, as without a stream there is nothing to ask.
    ByteStream* OpenExplained(const char16_t* path, std::string* why) override {
        auto* file = new (std::nothrow) FileStream();
        if (file != nullptr && file->Open(path) != 0) {
            // The reason lives in the stream, so it must be copied out before the delete.
            if (why != nullptr)
                *why = file->OpenFailure();
            delete file;
            file = nullptr;
        }
        return file;
    }
};

}  // namespace

StreamOpener& FileStreams() {
    // Built on the first call and shared by all callers; it holds no state, so sharing it is
    // harmless.
    static FileStreamOpener opener;
    return opener;
}

FileStream::FileStream() : handle(NoHandle()), name{} {}

FileStream::~FileStream() {
    if (handle != NoHandle())
        ReleaseHandle(handle);
}

CodecError FileStream::Open(const char16_t* path) {
    // The old file goes first, so a failed Open leaves the stream closed, not on its previous
    // file.
    Close();
    openFailure = OpenedFine;
    if (!FitsName(path)) {
        openFailure = NameTooLong;
        return ErrorGeneral;
    }
    Handle opened = NoHandle();
    if (!OpenExisting(path, &opened, &openFailure))
        return ErrorGeneral;
    // The handle and the name change only once the system has accepted the file.
    handle = opened;
    StoreName(path);
    return ErrorSuccess;
}

std::string FileStream::OpenFailure() const {
    switch (openFailure) {
        case OpenedFine:
            return {};
        case NameTooLong:
            return "the name is longer than 259 characters";
        default:
            return FailureText(openFailure);
    }
}

std::int32_t FileStream::Close() {
    if (handle != NoHandle()) {
        ReleaseHandle(handle);
        // Resetting the handle makes a second Close, or the destructor after it, release nothing.
        handle = NoHandle();
    }
    return 0;
}

bool FileStream::FitsName(const char16_t* path) {
    if (path == nullptr)
        return false;
    std::int32_t length = 0;
    while (path[length] != 0) {
        // 259 units pass, since the terminator takes the last place; the 260th makes length reach
        // 260 and is refused.
        if (++length >= kMaxPathUnits)
            return false;
    }
    return true;
}

void FileStream::StoreName(const char16_t* path) {
    std::int32_t i = 0;
    for (; path[i] != 0 && i < kMaxPathUnits - 1; ++i) name[i] = path[i];
    name[i] = 0;
}

std::int32_t FileStream::Read(void* buffer, std::int32_t count, std::uint32_t* bytesRead) {
    std::uint32_t ignored = 0;
    if (bytesRead == nullptr)
        bytesRead = &ignored;
    *bytesRead = 0;
    if (count > 0 && buffer == nullptr)
        return ErrorRead;
    auto* out = static_cast<unsigned char*>(buffer);
    // A negative count becomes 0 here; cast directly it would turn into a huge unsigned size.
    const std::uint32_t wanted = count > 0 ? static_cast<std::uint32_t>(count) : 0;
    std::uint32_t total = 0;
    // A system read may deliver less than asked; keep reading until the end of the file.
    while (total < wanted) {
        std::uint32_t delivered = 0;
        // If 10 bytes are wanted and 6 arrive, the next call asks for 4 at out + 6. After a
        // failure *bytesRead still counts what was stored.
        if (!ReadOnce(out + total, wanted - total, &delivered)) {
            *bytesRead = total;
            return ErrorRead;
        }
        // The end of the file is a success with a short count, so callers must compare *bytesRead
        // with what they asked for.
        if (delivered == 0)
            break;
        total += delivered;
    }
    *bytesRead = total;
    return ErrorSuccess;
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
