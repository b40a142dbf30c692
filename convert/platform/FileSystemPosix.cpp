#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <string>
#include <system_error>
#include <thread>

#include "platform/FileSystem.h"
#include "platform/WrittenFile.h"

namespace quenlix::platform {

WrittenFile WrittenFile::createNew(const std::string& path) {
    // "x": fail rather than reuse a file that already exists.
    return WrittenFile(std::fopen(path.c_str(), "wbx"));
}

namespace {
std::atomic<bool> unnamedFilesOffered{true};

std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileStamp stampOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev),
            static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size),
            nanoseconds(status.st_mtim),
            nanoseconds(status.st_ctim),
            static_cast<std::uint64_t>(status.st_nlink)};
}
}  // namespace

void offerUnnamedFiles(bool offered) {
    unnamedFilesOffered.store(offered);
}

WrittenFile WrittenFile::createUnnamed(const std::string& folder) {
#if defined(__linux__) && defined(O_TMPFILE)
    if (!unnamedFilesOffered.load()) {
        return {};
    }
    // The name is given through /proc/self/fd, the way open to every user: without it, the file
    // could not be named.
    static const bool canName = access("/proc/self/fd", X_OK) == 0;
    if (!canName) {
        return {};
    }
    const int descriptor = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY, 0666);
    if (descriptor < 0) {
        return {};
    }
    std::FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr) {
        ::close(descriptor);
    }
    return WrittenFile(file);
#else
    (void)folder;
    return {};
#endif
}

bool WrittenFile::nameAs(const std::string& path) {
    const int descriptor = stream_ == nullptr ? -1 : fileno(stream_);
    if (descriptor < 0) {
        return false;
    }
    const std::string opened = "/proc/self/fd/" + std::to_string(descriptor);
    return linkat(AT_FDCWD, opened.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool removeLeftTemporary(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        return false;
    }
    // Another user's file, a link to something else, or a file that has a second name is not a
    // table this user's conversion left behind.
    if (!S_ISREG(status.st_mode) || status.st_uid != geteuid() || status.st_nlink != 1) {
        return false;
    }
    return unlink(path.c_str()) == 0;
}

bool replaceFile(const std::string& from, const std::string& to) {
    runBeforeMoveHook(from, to);
    // rename() replaces the target atomically.
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool moveToFreeName(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    runBeforeMoveHook(from, to);
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
#else
    (void)from;
    (void)to;
    return false;
#endif
}

// The file's last descriptor is closed on a thread of its own, where the system frees its blocks;
// a second descriptor keeps it while the stream is closed here. Where no thread can be had, or no
// descriptor, the freeing is waited for.
void WrittenFile::abandon() {
    if (stream_ == nullptr) {
        return;
    }
    const int held = ::dup(fileno(stream_));
    close();
    if (held < 0) {
        return;
    }
    try {
        std::thread([held] { ::close(held); }).detach();
    } catch (const std::system_error&) {
        ::close(held);
    }
}

void WrittenFile::startWriteBack() {
#if defined(__linux__)
    const int descriptor = stream_ == nullptr ? -1 : fileno(stream_);
    if (descriptor >= 0) {
        sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
#endif
}

void WrittenFile::writeBehind(std::uint64_t letGo, std::uint64_t from, std::uint64_t to) {
#if defined(__linux__)
    const int descriptor = stream_ == nullptr ? -1 : fileno(stream_);
    if (descriptor < 0 || to > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return;
    }
    const auto at = [](std::uint64_t offset) { return static_cast<off_t>(offset); };
    sync_file_range(descriptor, at(from), at(to - from), SYNC_FILE_RANGE_WRITE);
    if (from > letGo) {
        sync_file_range(
            descriptor, at(letGo), at(from - letGo),
            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        posix_fadvise(descriptor, at(letGo), at(from - letGo), POSIX_FADV_DONTNEED);
    }
#else
    (void)letGo;
    (void)from;
    (void)to;
#endif
}

namespace {

// A descriptor reading the regular file at `path`, with its status; -1 for anything else. The
// open does not wait (a FIFO's open would wait for a writer, for good if none comes), a terminal
// found there does not become the program's controlling one, and the file is checked on the
// descriptor, so nothing swapped in after a look at the path gets through. Reads from the regular
// file then wait for its data as usual: F_SETFL changes only the status flags it can (O_NONBLOCK
// among them), so 0 clears that one.
int openRegular(const std::string& path, struct stat& status) {
    inputReached(InputMoment::BeforeOpen, path);
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return -1;
    }
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        fcntl(descriptor, F_SETFL, 0) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

}  // namespace

std::optional<FileSource> openRegularFile(const std::string& path) {
    struct stat status {};
    const int descriptor = openRegular(path, status);
    if (descriptor < 0) {
        return std::nullopt;
    }
    return FileSource(descriptor, static_cast<std::uint64_t>(status.st_size), stampOf(status));
}

std::optional<FileStamp> FileSource::stampNow() const {
    struct stat status {};
    if (descriptor_ < 0 || fstat(descriptor_, &status) != 0) {
        return std::nullopt;
    }
    return stampOf(status);
}

void FileSource::close() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

std::size_t FileSource::read(std::uint64_t offset, std::span<std::uint8_t> into) const {
    // Offsets beyond 4 GiB need an off_t of 64 bits, as 64-bit systems have.
    static_assert(sizeof(off_t) >= sizeof(std::int64_t));
    std::size_t got = 0;
    while (descriptor_ >= 0 && got < into.size() &&
           offset + got <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        const ssize_t read = pread(descriptor_, into.data() + got, into.size() - got,
                                   static_cast<off_t>(offset + got));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            break;  // the end of the file, or an error: the bytes so far are all there are
        }
        got += static_cast<std::size_t>(read);
    }
    return got;
}

std::optional<std::vector<char>> readSmallFile(const std::string& path, std::size_t limit) {
    struct stat status {};
    const int descriptor = openRegular(path, status);
    if (descriptor < 0) {
        return std::nullopt;
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    std::optional<std::vector<char>> bytes;
    if (size <= limit) {
        // One byte more than the file had: a file grown since gives it, and is not taken whole.
        bytes.emplace(static_cast<std::size_t>(size) + 1);
        ssize_t got = 0;
        do {
            got = read(descriptor, bytes->data(), bytes->size());
        } while (got < 0 && errno == EINTR);
        if (got == static_cast<ssize_t>(size)) {
            bytes->pop_back();
        } else {
            bytes.reset();
        }
    }
    inputReached(InputMoment::AfterRead, path);
    close(descriptor);
    return bytes;
}

}  // namespace quenlix::platform
