#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSource.h"

namespace quenlix {

using WatchClock = std::chrono::steady_clock;

// How long a file may stay shorter than its header (and footer) say after it was last written
// before it is reported as incomplete. An acquisition closes its file once it is done, or
// between pieces a few seconds apart; half a minute without a write that completes it means
// the writer stopped.
inline constexpr std::chrono::seconds kIncompleteAfter{30};

// What a look at a watched file found.
struct FileLook {
    enum class State {
        Missing,   // no regular file of that name that opens
        Short,     // fewer bytes than its header (and footer) announce
        Complete,  // speFileComplete
    };
    State state = State::Missing;
    platform::FileStamp stamp;  // of the file looked at; for Short and Complete
};

enum class WatchStepKind {
    Convert,           // convert the file now
    ReportIncomplete,  // say that the file stayed short
};

struct WatchStep {
    WatchStepKind kind = WatchStepKind::Convert;
    std::string name;

    bool operator==(const WatchStep&) const = default;
};

// Whether a name is one the watch converts: it ends in ".spe" in any letter case and is not
// hidden (no leading dot: where writers keep a file until it is renamed to its own name, and
// where our own temporary tables are). Tables (".txt", ".csv", ".jdx") are never watched, so an
// output folder inside the watched one cannot make the watch convert what it wrote.
bool watchedName(const std::string& name);

// Whether the watch converts a file found at its start: its table is missing or older than the
// file. A watch stopped and started again so converts only what came or changed meanwhile.
bool tableOutOfDate(std::filesystem::file_time_type input,
                    std::optional<std::filesystem::file_time_type> table);

// When a watched folder's files are converted, from what the system tells of them and the time.
// A file is converted once it is complete after a write, and once for each write: a look at a
// complete file with the same stamp as the one last converted (a second notice of one close, a
// close without a write) converts nothing. A file still short after a write waits for the next
// write; one that stays short for `incompleteAfter` after its last write is reported, once until
// it is converted or gone. Knows nothing of files or the platform: the caller looks at the files
// and passes the time, so tests drive it with made-up looks and a clock of their own.
class WatchSchedule {
  public:
    explicit WatchSchedule(WatchClock::duration incompleteAfter = kIncompleteAfter)
        : incompleteAfter_(incompleteAfter) {}

    // The file `name` was written (closed after writing, moved in, or found out of date at the
    // start) and looks like `look` now.
    void written(const std::string& name, const FileLook& look, WatchClock::time_point now);
    // The file was removed or moved away: whatever was pending for it is dropped, and a file of
    // that name written later is converted even with the same stamp.
    void gone(const std::string& name);
    // Reports the files that have stayed short until `now` for longer than allowed.
    void timePassed(WatchClock::time_point now);

    // When timePassed has something to report next, if anything.
    std::optional<WatchClock::time_point> nextDeadline() const;
    // The steps decided since the last call, in the order decided.
    std::vector<WatchStep> takeSteps();

  private:
    struct Waiting {
        WatchClock::time_point deadline;
        bool reported = false;
    };

    WatchClock::duration incompleteAfter_;
    std::map<std::string, platform::FileStamp> converted_;  // the stamp each was converted at
    std::map<std::string, Waiting> waiting_;                // short files, by name
    std::vector<WatchStep> steps_;
};

}  // namespace quenlix
