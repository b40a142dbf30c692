#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "FileSystem.h"

namespace quenlix::platform {

std::FILE* createNewFile(const std::string& path) {
    // The C runtime's fopen does not know "x" everywhere, so the exclusive creation goes through
    // _open; _O_BINARY keeps every CR LF the table writer puts in as it is.
    const int descriptor =
        _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0) {
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "wb");
    if (file == nullptr) {
        _close(descriptor);
    }
    return file;
}

void offerUnnamedFiles(bool) {}

std::FILE* createUnnamedFile(const std::string&) {
    return nullptr;
}

bool nameFile(std::FILE*, const std::string&) {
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

const bool kOpensStreamsInMemory = false;

std::FILE* openInMemory(const void*, std::size_t) {
    return nullptr;
}

std::int64_t tellPosition(std::FILE* file) {
    // ftell() stops at 2 GiB there: long has 32 bits on Windows.
    return _ftelli64(file);
}

bool seekPosition(std::FILE* file, std::int64_t offset, int origin) {
    return _fseeki64(file, offset, origin) == 0;
}

std::int64_t fileLength(std::FILE* file) {
    const int descriptor = _fileno(file);
    return descriptor < 0 ? -1 : _filelengthi64(descriptor);
}

void startWriteBack(std::FILE*) {}

const bool kReadsAtOffsetInParallel = false;

std::size_t readAt(std::FILE*, std::uint64_t, void*, std::size_t) {
    return 0;
}

namespace {

// A descriptor reading the regular file at `path`, with its status; -1 for anything else. The
// check is made on the open descriptor, so nothing swapped in after a look at the path gets
// through.
int openRegular(const std::string& path, struct _stat64& status) {
    inputReached(InputMoment::BeforeOpen, path);
    const int descriptor = _open(path.c_str(), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        return -1;
    }
    if (_fstat64(descriptor, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        _close(descriptor);
        return -1;
    }
    return descriptor;
}

}  // namespace

std::FILE* openRegularFile(const std::string& path) {
    struct _stat64 status {};
    const int descriptor = openRegular(path, status);
    if (descriptor < 0) {
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "rb");
    if (file == nullptr) {
        _close(descriptor);
    }
    return file;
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
    _close(descriptor);
    inputReached(InputMoment::AfterRead, path);
    return bytes;
}

}  // namespace quenlix::platform
