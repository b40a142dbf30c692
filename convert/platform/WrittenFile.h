#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// A file being written front to back, held open by the platform's own handle: the bytes go out as
// given (no newline translation) and unbuffered, as its writers hand over large blocks. Made by
// createNew or createUnnamed; closed when destroyed, if not before. The system calls behind it
// differ per platform (FileSystemPosix.cpp, FileSystemWindows.cpp).
namespace quenlix::platform {

class WrittenFile {
  public:
    WrittenFile() = default;
    WrittenFile(WrittenFile&& other) noexcept;
    WrittenFile& operator=(WrittenFile&& other) noexcept;
    WrittenFile(const WrittenFile&) = delete;
    WrittenFile& operator=(const WrittenFile&) = delete;
    ~WrittenFile();

    // A file that does not exist yet; closed (isOpen false) when the file exists already or cannot
    // be created. errno tells which: EEXIST for the first.
    static WrittenFile createNew(const std::string& path);
    // A new file without a name in `folder`, where the system offers such files (Linux, on most
    // local file systems); closed otherwise. Closed without a name, it is gone.
    static WrittenFile createUnnamed(const std::string& folder);

    bool isOpen() const { return stream_ != nullptr; }
    // False when not every byte was written, or the file is closed.
    bool write(const char* data, std::size_t size);
    // Closes the file; false when the system reports that the data did not all reach it.
    bool close();
    // Closes a file from createUnnamed that is not to be kept, without waiting for the system to
    // free its blocks: for a table of gigabytes that takes a second or more, which a stopped
    // batch need not wait for. Where the system offers unnamed files, the freeing is left to a
    // thread of its own; elsewhere this is close().
    void abandon();

    // Gives a file from createUnnamed, still open, the name `path` if nothing has that name yet;
    // false otherwise, errno EEXIST where something has.
    bool nameAs(const std::string& path);
    // Starts writing the file's data to the disk without waiting for it, where the system offers
    // that; nothing otherwise.
    void startWriteBack();
    // For a large file written front to back: starts writing bytes `from` .. `to` - 1 out to the
    // disk, waits until bytes `letGo` .. `from` - 1 (started by the call before) are written out,
    // and lets the system drop those from its cache, where the system offers that (Linux);
    // nothing otherwise.
    void writeBehind(std::uint64_t letGo, std::uint64_t from, std::uint64_t to);

  private:
    explicit WrittenFile(std::FILE* stream);
    std::FILE* stream_ = nullptr;
};

// For tests: false makes createUnnamed offer nothing, as a system without such files does, so
// that the way with a temporary name is tested here too; true (the default) undoes that.
void offerUnnamedFiles(bool offered);

}  // namespace quenlix::platform
