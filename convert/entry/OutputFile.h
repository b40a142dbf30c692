#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/WrittenFile.h"
#include "table/OutputSink.h"

namespace quenlix {

// A table written to a file without a name in its target's folder, where the system offers one,
// or else to a temporary file beside its target, and moved to the target's name only when
// complete, so a failed conversion never leaves half a table or destroys an older one. The
// temporary name is hidden and of fixed length, made from the target's name.
class OutputFile : public OutputSink {
  public:
    // Nullptr when the folder does not take a new file, or when the target exists and may not
    // be replaced (a folder, or a file without write permission).
    static std::unique_ptr<OutputFile> create(const std::string& targetPath);
    ~OutputFile() override;

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const char* data, std::size_t size) override;
    bool ok() const override { return ok_; }

    // Gives the finished table its temporary name and closes it, keeping only the name until
    // commit(): an entry of many regions then holds one open file at a time, not one per region.
    // A table that cannot be named or closed, or is written to after, fails its commit.
    void park();

    // Closes the file (unless parked) and moves it into place. On failure the temporary file is
    // removed and the target is left as it was.
    bool commit();
    // Removes the temporary file; the target is left as it was.
    void discard();

  private:
    OutputFile(platform::WrittenFile file, std::string temporaryPath, std::string targetPath,
               bool replacing);
    bool nameUnnamed();
    bool nameHidden();
    bool moveIntoPlace();

    // A table that replaces a file starts its write-back after each such amount written.
    static constexpr std::size_t kWriteBackEvery = std::size_t{4} << 20;
    bool replacing_ = false;
    std::size_t unflushed_ = 0;
    // A table this large is written out behind its writing from then on, a chunk at a time, and
    // let go from the system's cache (platform::writeBehind).
    static constexpr std::uint64_t kWriteBehindFrom = std::uint64_t{512} << 20;
    static constexpr std::uint64_t kWriteBehindChunk = std::uint64_t{64} << 20;
    std::uint64_t written_ = 0;
    std::uint64_t behindLetGo_ = 0;    // the bytes before this are written out and let go
    std::uint64_t behindStarted_ = 0;  // the bytes before this are being written out
    platform::WrittenFile file_;
    std::string temporaryPath_;  // empty while an unnamed file has no name, and once moved
    std::string targetPath_;
    bool placed_ = false;  // an unnamed file took the target's name
    bool ok_ = true;
};

}  // namespace quenlix
