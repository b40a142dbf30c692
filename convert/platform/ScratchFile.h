#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/FileSource.h"
#include "platform/ScratchBytes.h"

namespace quenlix::platform {

// A file of a conversion's own in a folder, written and read by position, that nobody else sees
// or keeps: it has no name (Linux), or a hidden one that no other program may open and that the
// system deletes with the file's last handle (Windows). It is gone when it is closed, and when
// the process ends in any way. Used by one thread at a time.
class ScratchFile final : public ScratchBytes {
  public:
    std::uint64_t size() const override { return written_; }
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> into) const override {
        return file_.read(offset, into);
    }
    bool write(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;

  private:
    friend std::unique_ptr<ScratchBytes> createScratchFile(const std::string& folder);
    explicit ScratchFile(int descriptor) : file_(descriptor, 0) {}

    FileSource file_;  // reads by position, and closes (deletes) the file when the scratch goes
    std::uint64_t written_ = 0;
};

// A new scratch file in `folder`; nothing where the system offers no such file there (POSIX
// other than Linux, or a file system without files that have no name) or it cannot be made.
std::unique_ptr<ScratchBytes> createScratchFile(const std::string& folder);

// The bytes this user may still write to the file system of `folder`; nothing where that cannot
// be told.
std::optional<std::uint64_t> freeSpace(const std::string& folder);

}  // namespace quenlix::platform
