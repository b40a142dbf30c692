#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the system tells of the files of one folder, through its own notifications (inotify on
// Linux, ReadDirectoryChangesW on Windows): one file per platform, chosen by CMake.
namespace quenlix::platform {

enum class FolderChange {
    // A file of the folder was closed after writing, or was moved into the folder. On Windows,
    // which tells of writes but not of closes, a written file is told once it can be opened
    // without sharing it for writing, that is once no program holds it open to write. Two
    // closes of a file may be told as one (Linux merges a change into an identical one not yet
    // read): whoever takes the change looks at the file as it is then.
    Written,
    // A file was removed from the folder or moved out of it.
    Gone,
    // The system dropped changes (its queue ran over): any file may have changed unseen.
    Lost,
    // The folder itself was removed, moved or unmounted: nothing more will be told.
    FolderGone,
};

struct FolderEvent {
    FolderChange change = FolderChange::Written;
    std::string
        name;  // the file's name in the folder (8-bit text, UTF-8 on Windows); empty for Lost
};

class FolderEvents {
  public:
    // Starts watching `folder` (not its subfolders); throws std::system_error when the system
    // refuses.
    explicit FolderEvents(const std::string& folder);
    ~FolderEvents();
    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;

    // Waits until the system tells of changes, until `timeout` passes (none: without end) or
    // until wake() is called, and returns the changes in the order they happened; empty when
    // the time passed first, a signal interrupted the wait or it was woken before any came.
    std::vector<FolderEvent> next(std::optional<std::chrono::milliseconds> timeout);

    // Ends the wait of next() under way, or else the next one, at once. Callable from any
    // thread, while another waits in next(); wakes made before a wait count as one.
    void wake();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quenlix::platform
