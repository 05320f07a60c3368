// The file implementation of ByteStream: a thin wrapper over a platform file handle with a
// 64-bit position. One source file per platform supplies the system calls behind it; names are
// UTF-16 throughout.
#pragma once

#include <cstdint>
#include <string>

#include "codec/codec_types.h"
#include "codec/io/byte_stream.h"

namespace ape {

// Longest name a stream keeps, in 16-bit units with the terminator; longer paths are refused.
constexpr std::int32_t kMaxPathUnits = 260;

class FileStream : public ByteStream {
public:
    FileStream();
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Opens an existing file for reading only, sharing reading, writing and deleting with
    // other programs; ErrorGeneral for a name too long or a file the system refuses
    // (OpenFailure says why).
    CodecError Open(const char16_t* path);
    std::int32_t Close();
    std::int32_t Read(void* buffer, std::int32_t count, std::uint32_t* bytesRead) override;
    std::int32_t Seek(std::int64_t distance, std::int32_t origin) override;
    std::int64_t GetPosition() override;
    std::int64_t GetSize() override;
    std::int32_t GetName(char16_t* buffer) override;

    // Why the last Open failed, in the system's words ("No such file or directory"); empty
    // after a successful one.
    std::string OpenFailure() const;

private:
#ifdef _WIN32
    using Handle = void*;
#else
    using Handle = int;
#endif
    // Copies `path` into `name`; false (name unchanged) for a null or overlong path.
    static bool FitsName(const char16_t* path);
    void StoreName(const char16_t* path);

    // The system's side, one definition per platform; the stream's operations are built on it
    // the same on every platform. NoHandle is the value of a closed stream. OpenExisting opens
    // an existing regular file for reading only; when the system refuses it is false and
    // stores in *failure the system's error number or one of the reasons below, which
    // FailureText puts into words.
    enum : std::int32_t { OpenedFine = 0, NameTooLong = -1, NotAFile = -2 };
    static Handle NoHandle();
    static bool OpenExisting(const char16_t* path, Handle* opened, std::int32_t* failure);
    static std::string FailureText(std::int32_t failure);
    static void ReleaseHandle(Handle file);
    // One system read of up to `count` bytes at the current position, which may deliver
    // fewer; false when the system reports a failure.
    bool ReadOnce(void* buffer, std::uint32_t count, std::uint32_t* delivered);

    Handle handle;
    char16_t name[kMaxPathUnits];
    std::int32_t openFailure = OpenedFine;
};

}  // namespace ape
