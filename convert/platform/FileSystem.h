#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSource.h"

// What differs between the platforms in how a table reaches the disk and how an input is opened
// and read. One implementation per platform (FileSystemPosix.cpp, FileSystemWindows.cpp); the
// build picks the one that applies.
namespace quenlix::platform {

// Removes what a run that was killed may have left at a temporary table's `path`, and only if it
// is a table of ours: a regular file (no link, no folder) of this user with no other name
// (POSIX), a file no other program holds open (Windows). True when it removed one.
bool removeLeftTemporary(const std::string& path);

// Moves a finished file over the target in one step, replacing a target that exists.
bool replaceFile(const std::string& from, const std::string& to);

// Moves a finished file to the target's name in one step if nothing has that name yet; false
// when something has, or the move failed otherwise, or the system offers no such move: the caller
// then looks at the target and replaces it where it may.
bool moveToFreeName(const std::string& from, const std::string& to);

// Called with the temporary file and the target just before every move of a finished table over
// its target by the two functions above (nullptr: nothing). For tests, which end the process
// there to see what is left. Kept with the temporary names (TemporaryNames.cpp).
using BeforeMoveHook = void (*)(const std::string& from, const std::string& to);
void setBeforeMoveHook(BeforeMoveHook hook);
void runBeforeMoveHook(const std::string& from, const std::string& to);

// Opens a regular file for reading bytes; nothing for anything else. Nothing found at the path
// makes it wait: a FIFO or a device put there after the caller looked is opened without waiting
// for a writer, seen on the open file not to be a regular one, and closed again.
std::optional<FileSource> openRegularFile(const std::string& path);

// The whole of a regular file of at most `limit` bytes, read with one read; nothing when the path
// leads to no regular file that opens (as openRegularFile), the file is larger, or the read does
// not give exactly the size the open file had (it grew or shrank meanwhile).
std::optional<std::vector<char>> readSmallFile(const std::string& path, std::size_t limit);

// The moments at which an input is reached: just before it is opened (by either function above),
// and just after readSmallFile read it, the file still open. A watcher may change, delete or
// rename the file there, so that a test makes a race with another program happen at a known point
// rather than by chance.
enum class InputMoment { BeforeOpen, AfterRead };
using InputWatcher = std::function<void(InputMoment, const std::string& path)>;

namespace detail {
inline InputWatcher& inputWatcher() {
    static InputWatcher watcher;
    return watcher;
}
}  // namespace detail

// Sets the watcher (an empty one for none, the default); only while no batch runs, since the
// threads of a batch call it without a lock.
inline void watchInputs(InputWatcher watcher) {
    detail::inputWatcher() = std::move(watcher);
}

inline void inputReached(InputMoment moment, const std::string& path) {
    if (const InputWatcher& watcher = detail::inputWatcher()) {
        watcher(moment, path);
    }
}

}  // namespace quenlix::platform
