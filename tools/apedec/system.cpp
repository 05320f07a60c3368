// The operating system under apedec: POSIX calls on Linux, the wide-character calls on
// Windows, with every name converted from and to UTF-8 at this boundary only.
#include "tools/apedec/system.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace apedec {

namespace {

// The folder part of `name` with its separator ("" for a bare name).
std::string FolderOf(const std::string& name) {
    // The separator stays on the result, so a bare file name can be appended directly: "cd/a.wav"
    // gives "cd/", and "a.wav" gives "".
    const std::size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

}  // namespace

// Works in two passes: the first vsnprintf only measures, the second writes. The first pass uses a
// copy of the argument list because a va_list cannot be read twice.
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    // An empty result and a formatting error (a negative count) both come back as an empty string.
    if (n > 0) {
        // vsnprintf also writes a terminating NUL, so the string is one byte longer for the call
        // and then cut back: for 5 characters, 6 and then 5.
        text.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(&text[0], text.size(), format, args);
        text.resize(static_cast<std::size_t>(n));
    }
    va_end(args);
    return text;
}

std::string SystemReason(int error) {
    return std::strerror(error);
}

#ifdef _WIN32

namespace {

std::wstring Wide(const std::string& utf8) {
    // The conversion call treats a length of zero as an error, so empty text is answered here.
    if (utf8.empty())
        return std::wstring();
    // With no buffer the call only returns the number of units needed. The length is passed
    // explicitly, so no terminator is counted. A failure gives 0 and so an empty string.
    const int units =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
    if (units > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0],
                            units);
    return wide;
}

std::string Utf8(const wchar_t* wide, int units) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, units, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide, units, &utf8[0], bytes, nullptr, nullptr);
    return utf8;
}

// errno for the last Windows error of a file call.
int ErrnoOfLastError() {
    // Must be reached straight after the failed call, since another system call may replace the
    // last error. Codes without a match become EIO.
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return EEXIST;
        default:
            return EIO;
    }
}

// Writes UTF-8 text to a standard handle: a console takes it as UTF-16, anything else as the
// bytes themselves.
void WriteHandle(DWORD which, const std::string& text) {
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty())
        return;
    DWORD mode = 0;
    DWORD done = 0;
    // GetConsoleMode succeeds only on a console handle, so it serves as the test between a console
    // and a redirected stream.
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = Wide(text);
        // Long text goes out in pieces of at most 8192 units: 20000 units take 8192, 8192 and 3616
        // if each is accepted whole. The position moves by what was really written, and a write of
        // nothing ends the loop instead of repeating for ever.
        for (std::size_t at = 0; at < wide.size();) {
            const DWORD part = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
            if (!WriteConsoleW(handle, wide.data() + at, part, &done, nullptr) || done == 0)
                return;
            at += done;
        }
        return;
    }
    // This goes through the C stream's buffer, so the text leaves the process only with the flush
    // that WriteOut and WriteErr do afterwards.
    std::FILE* stream = which == STD_OUTPUT_HANDLE ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

long long ReadAt(std::FILE* file, long long offset, void* buffer, int size) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    OVERLAPPED at{};
    // The 64-bit offset travels in two halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
    // Each call carries its own offset, so it does not depend on a seek before it.
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
    DWORD got = 0;
    // With an offset given this way, reading at the end is reported as a failed call with
    // ERROR_HANDLE_EOF, which is turned into the ordinary count of 0.
    if (!ReadFile(handle, buffer, static_cast<DWORD>(size), &got, &at))
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return got;
}

long long RegularFileSize(std::FILE* file) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    LARGE_INTEGER size{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size))
        return -1;
    return size.QuadPart;
}

std::FILE* CreateScratchFile() {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t name[MAX_PATH + 1] = {};
    // A unique number of 0 makes GetTempFileNameW choose a free name and create the empty file at
    // once, which is why a failed open below has to remove it.
    if (GetTempPathW(MAX_PATH, folder) == 0 || GetTempFileNameW(folder, L"ape", 0, name) == 0) {
        errno = ErrnoOfLastError();
        return nullptr;
    }
    // T: kept in memory while it can be, D: removed when closed.
    std::FILE* file = _wfopen(name, L"w+bTD");
    if (file == nullptr)
        _wremove(name);
    return file;
}

std::vector<std::string> Arguments(int, char**) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    // Starts at 1 to leave out the program's name. If the command line cannot be split, the list
    // stays empty.
    for (int i = 1; wide != nullptr && i < count; ++i)
        arguments.push_back(Utf8(wide[i], static_cast<int>(std::wcslen(wide[i]))));
    if (wide != nullptr)
        LocalFree(wide);
    return arguments;
}

std::FILE* OpenFile(const std::string& name, const char* mode) {
    return _wfopen(Wide(name).c_str(), Wide(mode).c_str());
}

PathKind KindOf(const std::string& name) {
    const DWORD attributes = GetFileAttributesW(Wide(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PathKind::Missing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return PathKind::Directory;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return PathKind::Other;
    return PathKind::Regular;
}

// The call's own result is ignored because it also fails for a folder that already exists; what is
// on disk afterwards decides.
bool MakeDirectory(const std::string& name) {
    CreateDirectoryW(Wide(name).c_str(), nullptr);
    return KindOf(name) == PathKind::Directory;
}

std::FILE* CreateTemporaryBeside(const std::string& target, std::string* temporary) {
    // _O_EXCL refuses a name that exists, and only that refusal leads to another attempt. Each
    // attempt moves the number by 7919: from a tick count of 1000, the names use 1000, 8919 and
    // 16838 while the tick stands still.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            FolderOf(target) + Format(".apedec-%lu-%u.part",
                                      static_cast<unsigned long>(GetCurrentProcessId()),
                                      static_cast<unsigned>(GetTickCount() + attempt * 7919u));
        const int fd = _wopen(Wide(name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                              _S_IREAD | _S_IWRITE);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return nullptr;
        }
        std::FILE* file = _fdopen(fd, "wb");
        if (file == nullptr) {
            // The descriptor still belongs to this function when no stream could be made of it. It
            // is closed first, because Windows does not delete a file that is open this way.
            _close(fd);
            _wremove(Wide(name).c_str());
            return nullptr;
        }
        *temporary = name;
        return file;
    }
    errno = EEXIST;
    return nullptr;
}

bool RenameOver(const std::string& from, const std::string& to) {
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    // MoveFileExW reports through GetLastError and leaves errno alone, so the code is translated
    // for callers that read errno.
    errno = ErrnoOfLastError();
    return false;
}

bool RemoveFile(const std::string& name) {
    return _wremove(Wide(name).c_str()) == 0;
}

void MakeBinary(std::FILE* stream) {
    _setmode(_fileno(stream), _O_BINARY);
}

void WriteOut(const std::string& text) {
    std::fflush(stderr);
    WriteHandle(STD_OUTPUT_HANDLE, text);
    std::fflush(stdout);
}

void WriteErr(const std::string& text) {
    std::fflush(stdout);
    WriteHandle(STD_ERROR_HANDLE, text);
    std::fflush(stderr);
}

#else

long long ReadAt(std::FILE* file, long long offset, void* buffer, int size) {
    for (;;) {
        // pread takes the offset as an argument and leaves the stream's position alone. A read
        // interrupted by a signal before it got anything is repeated; any other result, a short
        // count included, goes to the caller.
        const ssize_t got = pread(fileno(file), buffer, static_cast<std::size_t>(size), offset);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

long long RegularFileSize(std::FILE* file) {
    struct stat st {};
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

std::FILE* CreateScratchFile() {
    return std::tmpfile();
}

std::vector<std::string> Arguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

std::FILE* OpenFile(const std::string& name, const char* mode) {
    return std::fopen(name.c_str(), mode);
}

PathKind KindOf(const std::string& name) {
    struct stat st {};
    // stat follows symbolic links, so a link to a file counts as Regular and one that leads
    // nowhere as Missing.
    if (stat(name.c_str(), &st) != 0)
        return PathKind::Missing;
    if (S_ISDIR(st.st_mode))
        return PathKind::Directory;
    return S_ISREG(st.st_mode) ? PathKind::Regular : PathKind::Other;
}

bool MakeDirectory(const std::string& name) {
    // An existing folder makes mkdir fail, so its result is ignored and the check below decides.
    // The process's umask narrows the 0777.
    mkdir(name.c_str(), 0777);
    return KindOf(name) == PathKind::Directory;
}

std::FILE* CreateTemporaryBeside(const std::string& target, std::string* temporary) {
    // A short name of its own: the target's may already be as long as a name can be.
    std::string pattern = FolderOf(target) + ".apedec-XXXXXX";
    // mkstemp replaces the X characters in place, so it needs the string's own writable buffer,
    // and `pattern` holds the real name afterwards.
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0)
        return nullptr;
    // mkstemp makes the file for its owner alone; the finished file gets the permissions of
    // the file it replaces, or those a new file gets here.
    struct stat old {};
    if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        // The mask keeps the permission, set-id and sticky bits and drops the file type: 0100644
        // gives 0644.
        fchmod(fd, old.st_mode & 07777);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        // With a umask of 022 this gives 0644, as an ordinary newly created file would have.
        fchmod(fd, 0666 & ~mask);
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        // close and unlink may change errno, and the caller needs the reason fdopen failed.
        const int saved = errno;
        close(fd);
        unlink(pattern.c_str());
        errno = saved;
        return nullptr;
    }
    *temporary = pattern;
    return file;
}

bool RenameOver(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& name) {
    return unlink(name.c_str()) == 0;
}

// POSIX streams do not translate line ends, so there is nothing to switch.
void MakeBinary(std::FILE*) {}

void WriteOut(const std::string& text) {
    // Whatever waits in the other stream goes out first; otherwise the two could reach a terminal
    // in the wrong order.
    std::fflush(stderr);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void WriteErr(const std::string& text) {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

#endif

}  // namespace apedec
