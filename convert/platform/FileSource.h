#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/ByteSource.h"

namespace quenlix::platform {

class ScratchFile;

// What tells one state of a file from another without reading it: which file it is (device and
// inode on POSIX, volume and file index on Windows), its size and its times of change (the last
// write, and the last change of any kind, which a write setting its time back still moves).
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::int64_t written = 0;
    std::int64_t changed = 0;
    std::uint64_t links = 1;  // names the file has
};

// Whether a file stamped `now` still holds the bytes it held when stamped `opened`. A file that
// lost its last name (deleted, or another renamed over it) changes its change time, not its
// bytes, and nobody can open it to write any more.
inline bool sameBytes(const FileStamp& opened, const FileStamp& now) {
    return now.device == opened.device && now.file == opened.file && now.size == opened.size &&
           now.written == opened.written && (now.changed == opened.changed || now.links == 0);
}

// A regular file open for reading by position (pread on POSIX, ReadFile at an offset on
// Windows), also beyond 4 GiB; reads that come back short are continued, interrupted ones
// retried. It never moves a position of its own, so threads may read different parts at once.
// Its size is the file's when it was opened. Held open, the file may still be deleted or renamed
// by others, on Windows too; unchangedSinceOpened compares the file's stamp with the one it had
// when opened. Made by openRegularFile (FileSystem.h); closes the file when it goes.
class FileSource final : public ByteSource {
  public:
    FileSource(FileSource&& other) noexcept
        : descriptor_(std::exchange(other.descriptor_, -1)),
          size_(other.size_),
          stamp_(other.stamp_) {}
    FileSource& operator=(FileSource&& other) noexcept {
        if (this != &other) {
            close();
            descriptor_ = std::exchange(other.descriptor_, -1);
            size_ = other.size_;
            stamp_ = other.stamp_;
        }
        return *this;
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource() override { close(); }

    std::uint64_t size() const override { return size_; }
    // The file's stamp when it was opened; nothing where the system does not tell.
    const std::optional<FileStamp>& stamp() const { return stamp_; }
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> into) const override;
    bool unchangedSinceOpened() const override {
        if (!stamp_) {
            return true;
        }
        const std::optional<FileStamp> now = stampNow();
        return now && sameBytes(*stamp_, *now);
    }

  private:
    friend std::optional<FileSource> openRegularFile(const std::string& path);
    friend class ScratchFile;  // reads, writes and closes its file through a FileSource
    FileSource(int descriptor, std::uint64_t size, std::optional<FileStamp> stamp = std::nullopt)
        : descriptor_(descriptor), size_(size), stamp_(stamp) {}
    // The platform's close of the descriptor, once.
    void close();
    // The open file's stamp now; nothing where the system does not tell.
    std::optional<FileStamp> stampNow() const;

    int descriptor_ = -1;  // the C runtime's descriptor on both platforms
    std::uint64_t size_ = 0;
    std::optional<FileStamp> stamp_;  // when opened; none for a scratch, which changes by design
};

}  // namespace quenlix::platform
