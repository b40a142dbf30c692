#pragma once

#include <string>

// The names given to temporary tables that have not been moved into place or removed yet, kept
// where a signal handler can reach them: a terminating signal removes them before the process
// ends. The list is the same on both platforms (TemporaryNames.cpp); the handlers are in
// TemporaryNamesPosix.cpp and TemporaryNamesWindows.cpp.
namespace quenlix::platform {

// Adds a name just given to a temporary file; forgetTemporaryName takes it off again once the
// file was moved over its target or removed. Callable from any thread, never from a handler.
void rememberTemporaryName(const std::string& path);
void forgetTemporaryName(const std::string& path);

// Calls `remove` with every name remembered now. Async-signal-safe as far as `remove` is: it
// takes no lock and allocates nothing. (A name being remembered or forgotten on another thread
// at that very moment may be missed, or read half old, half new: then it is a name of the same
// form, a temporary table's too.)
void forEachTemporaryName(void (*remove)(const char* path));

// Holds terminating signals back while the tables of an entry are moved into place, so that such
// a signal ends the process only after all of them or none were moved: whichever arrives
// meanwhile is raised again when the last CommitWindow closes. Not nested across threads.
class CommitWindow {
  public:
    CommitWindow();
    ~CommitWindow();
    CommitWindow(const CommitWindow&) = delete;
    CommitWindow& operator=(const CommitWindow&) = delete;
};

// The text a terminating signal writes to standard error once the names are removed, before the
// process ends (nothing when empty, at most 255 bytes): a program says there how far it got.
// From one thread at a time, never from a handler. signalNote() is what a handler writes, or
// null; async-signal-safe.
void setSignalNote(const std::string& text);
const char* signalNote();

// Sets up the handlers of the terminating signals a user or the system sends (SIGINT, SIGTERM,
// and SIGHUP where it exists): each removes the remembered names, then ends the process as the
// signal's default action would. Once, at start-up, in every program that writes tables.
void removeTemporariesOnSignals();

// Removes the remembered names and ends the process by `signal` with its default action.
void endBySignal(int signal);

// For the handlers: true when the signal was held back for an open CommitWindow (the handler
// returns then); false when the handler should end the process now.
bool holdBackSignal(int signal);

}  // namespace quenlix::platform
