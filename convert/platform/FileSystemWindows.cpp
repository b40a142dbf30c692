#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/WrittenFile.h"

namespace quenlix::platform {

WrittenFile WrittenFile::createNew(const std::string& path) {
    // The C runtime's fopen does not know "x" everywhere, so the exclusive creation goes through
    // _open; _O_BINARY keeps every CR LF the table writer puts in as it is.
    const int descriptor =
        _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0) {
        return {};
    }
    std::FILE* file = _fdopen(descriptor, "wb");
    if (file == nullptr) {
        _close(descriptor);
    }
    return WrittenFile(file);
}

void offerUnnamedFiles(bool) {}

WrittenFile WrittenFile::createUnnamed(const std::string&) {
    return {};
}

bool WrittenFile::nameAs(const std::string&) {
    errno = ENOSYS;
    return false;
}

bool removeLeftTemporary(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return false;
    }
    // Refused while another program has the file open: the C runtime opens files without
    // sharing their deletion, so a table another conversion is writing stays.
    return DeleteFileA(path.c_str()) != 0;
}

bool replaceFile(const std::string& from, const std::string& to) {
    runBeforeMoveHook(from, to);
    // rename() refuses an existing target on Windows; MoveFileEx replaces it when asked to.
    return MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool moveToFreeName(const std::string& from, const std::string& to) {
    runBeforeMoveHook(from, to);
    // Without MOVEFILE_REPLACE_EXISTING the move fails where the target exists.
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

// Windows offers no unnamed files: nothing to abandon but a file whose name is removed after.
void WrittenFile::abandon() {
    close();
}

void WrittenFile::startWriteBack() {}

void WrittenFile::writeBehind(std::uint64_t, std::uint64_t, std::uint64_t) {}

namespace {

// A descriptor reading the regular file at `path`, with its status; -1 for anything else. The
// check is made on the open descriptor, so nothing swapped in after a look at the path gets
// through. The C runtime's _open shares reading and writing only: while it holds a file, no other
// program may delete or rename it. Opened here sharing that too, an input held by the batch (or
// by its look ahead, a moment ahead of the entry's turn) can be deleted or renamed meanwhile, as
// on POSIX: the bytes stay readable through the handle, and the file goes with its last handle
// (where the system keeps a deleted file's name until then, only that long). The look ahead
// closes an input before its entry's turn, which thus finds it as it would without the look ahead.
int openRegular(const std::string& path, struct _stat64& status) {
    inputReached(InputMoment::BeforeOpen, path);
    const HANDLE handle = CreateFileW(pathFromText(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return -1;
    }
    const int descriptor =
        _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return -1;
    }
    if (_fstat64(descriptor, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        _close(descriptor);
        return -1;
    }
    return descriptor;
}

}  // namespace

std::optional<FileSource> openRegularFile(const std::string& path) {
    struct _stat64 status {};
    const int descriptor = openRegular(path, status);
    if (descriptor < 0) {
        return std::nullopt;
    }
    FileSource file(descriptor, static_cast<std::uint64_t>(status.st_size));
    file.stamp_ = file.stampNow();
    return file;
}

std::optional<FileStamp> FileSource::stampNow() const {
    const auto handle = descriptor_ < 0 ? INVALID_HANDLE_VALUE
                                        : reinterpret_cast<HANDLE>(_get_osfhandle(descriptor_));
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO times{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info) ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times)) {
        return std::nullopt;
    }
    const auto high = [](DWORD hi, DWORD lo) { return (std::uint64_t{hi} << 32) | lo; };
    FileStamp stamp;
    stamp.device = info.dwVolumeSerialNumber;
    stamp.file = high(info.nFileIndexHigh, info.nFileIndexLow);
    stamp.size = high(info.nFileSizeHigh, info.nFileSizeLow);
    stamp.written = times.LastWriteTime.QuadPart;
    stamp.changed = times.ChangeTime.QuadPart;
    stamp.links = info.nNumberOfLinks;
    return stamp;
}

void FileSource::close() {
    if (descriptor_ >= 0) {
        _close(descriptor_);
        descriptor_ = -1;
    }
}

std::size_t FileSource::read(std::uint64_t offset, std::span<std::uint8_t> into) const {
    if (descriptor_ < 0) {
        return 0;
    }
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor_));
    if (handle == INVALID_HANDLE_VALUE) {
        return 0;
    }
    // ReadFile counts in 32 bits; the offset goes in two halves, so a file beyond 4 GiB is read
    // where asked. The handle's own file pointer is never used.
    constexpr std::size_t kLargestRead = std::size_t{1} << 30;
    std::size_t got = 0;
    while (got < into.size()) {
        const std::uint64_t at = offset + got;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD read = 0;
        const auto wanted = static_cast<DWORD>(std::min(into.size() - got, kLargestRead));
        if (!ReadFile(handle, into.data() + got, wanted, &read, &where) || read == 0) {
            break;  // the end of the file (ERROR_HANDLE_EOF), or an error
        }
        got += read;
    }
    return got;
}

std::optional<std::vector<char>> readSmallFile(const std::string& path, std::size_t limit) {
    struct _stat64 status {};
    const int descriptor = openRegular(path, status);
    if (descriptor < 0) {
        return std::nullopt;
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    std::optional<std::vector<char>> bytes;
    // _read counts in unsigned int, far above any limit the batch sets.
    if (size <= limit && size < 0x7fffffffu) {
        // One byte more than the file had: a file grown since gives it, and is not taken whole.
        bytes.emplace(static_cast<std::size_t>(size) + 1);
        const int got = _read(descriptor, bytes->data(), static_cast<unsigned>(bytes->size()));
        if (got >= 0 && static_cast<std::uint64_t>(got) == size) {
            bytes->pop_back();
        } else {
            bytes.reset();
        }
    }
    inputReached(InputMoment::AfterRead, path);
    _close(descriptor);
    return bytes;
}

}  // namespace quenlix::platform
