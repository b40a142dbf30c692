#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "ByteSource.h"

namespace quenlix::platform {

class ScratchFile;

// A regular file open for reading by position (pread on POSIX, ReadFile at an offset on
// Windows), also beyond 4 GiB; reads that come back short are continued, interrupted ones
// retried. It never moves a position of its own, so threads may read different parts at once.
// Its size is the file's when it was opened. Held open, the file may still be deleted or renamed
// by others, on Windows too. Made by openRegularFile (FileSystem.h); closes the file when it goes.
class FileSource final : public ByteSource {
  public:
    FileSource(FileSource&& other) noexcept
        : descriptor_(std::exchange(other.descriptor_, -1)), size_(other.size_) {}
    FileSource& operator=(FileSource&& other) noexcept {
        if (this != &other) {
            close();
            descriptor_ = std::exchange(other.descriptor_, -1);
            size_ = other.size_;
        }
        return *this;
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource() override { close(); }

    std::uint64_t size() const override { return size_; }
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> into) const override;

  private:
    friend std::optional<FileSource> openRegularFile(const std::string& path);
    friend class ScratchFile;  // reads, writes and closes its file through a FileSource
    FileSource(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}
    // The platform's close of the descriptor, once.
    void close();

    int descriptor_ = -1;  // the C runtime's descriptor on both platforms
    std::uint64_t size_ = 0;
};

}  // namespace quenlix::platform
