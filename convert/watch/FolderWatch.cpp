/*
 * Keeps the tables of a folder up to date by passing what happens in it through a schedule and
 * running what the schedule decides. A scan of the folder and the folder's events both end in
 * WatchSchedule::written, with a fresh look at the file. runSteps then takes the decided steps and
 * converts or reports one file after the other, on the thread that called watchFolder. Between
 * rounds, follow waits for events, at most until the next short file is due to be reported.
 */
#include "watch/FolderWatch.h"

#include <system_error>

#include "batch/Batch.h"
#include "entry/EntryNames.h"
#include "platform/FileSystem.h"
#include "platform/FolderEvents.h"
#include "platform/PathText.h"
#include "spe/SpeCompleteness.h"
#include "watch/WatchSchedule.h"

namespace quenlix {

namespace {

namespace fs = std::filesystem;

FileLook lookAt(const std::string& path) {
    const std::optional<platform::FileSource> file = platform::openRegularFile(path);
    // A default FileLook has the state Missing, which the schedule treats as the file being gone.
    if (!file) {
        return {};
    }
    FileLook look;
    look.state = speFileComplete(*file) ? FileLook::State::Complete : FileLook::State::Short;
    // Where no stamp can be had an empty one stands in; the size is filled in either way.
    look.stamp = file->stamp().value_or(platform::FileStamp{});
    look.stamp.size = file->size();
    return look;
}

// Nothing on any error. For an input that means the file is passed over, for a table that it
// counts as missing.
std::optional<fs::file_time_type> writeTime(const std::string& path) {
    std::error_code error;
    const fs::file_time_type time = fs::last_write_time(platform::pathFromText(path), error);
    if (error) {
        return std::nullopt;
    }
    return time;
}

class Watch {
  public:
    Watch(const WatchRequest& request, WatchObserver& observer)
        : request_(request), observer_(observer) {}

    // Every watched file of the folder whose table is missing or older than the file.
    void lookAtFolder() {
        std::error_code error;
        // With the error code, neither opening nor advancing the iterator reports a failure by
        // throwing: the scan just ends, and the files found until then are still handled.
        for (fs::directory_iterator it(platform::pathFromText(request_.folder), error), end;
             !error && it != end; it.increment(error)) {
            const std::string name = platform::textFromPath(it->path().filename());
            if (!watchedName(name)) {
                continue;
            }
            const std::string path = entryOf(name);
            const std::optional<fs::file_time_type> input = writeTime(path);
            const EntryNames names =
                deriveEntryNames(path, request_.outputFolder, nativePathStyle(), request_.format);
            if (input && tableOutOfDate(*input, writeTime(names.outputPath))) {
                schedule_.written(name, lookAt(path), WatchClock::now());
            }
        }
        // Run only after the listing is finished, as the conversions may write tables into the
        // very folder being listed.
        runSteps();
    }

    // Returns the reason when the folder can no longer be watched, nothing once stopped.
    std::optional<std::string> follow(platform::FolderEvents& events) {
        while (!stopped()) {
            // Stays empty when no short file is waiting to be reported, so that only the folder or
            // a stop ends the wait.
            std::optional<std::chrono::milliseconds> timeout;
            if (const auto deadline = schedule_.nextDeadline()) {
                // Rounded up, so the wait doesn't end before the deadline: 1.2 ms left becomes 2
                // ms. Rounded down to 1 ms, the loop would wake early, find nothing due and go
                // round again.
                timeout =
                    std::chrono::ceil<std::chrono::milliseconds>(*deadline - WatchClock::now());
            }
            for (const platform::FolderEvent& event : events.next(timeout)) {
                if (event.change == platform::FolderChange::FolderGone) {
                    return "Ordner nicht mehr vorhanden";
                }
                take(event);
            }
            // After the events, so that a write that came in during the wait first moves the
            // deadline or completes the file, and no outdated report is made.
            schedule_.timePassed(WatchClock::now());
            runSteps();
        }
        return std::nullopt;
    }

  private:
    bool stopped() const { return request_.stop != nullptr && request_.stop->requested(); }

    std::string entryOf(const std::string& name) const {
        return platform::textFromPath(platform::pathFromText(request_.folder) /
                                      platform::pathFromText(name));
    }

    void take(const platform::FolderEvent& event) {
        switch (event.change) {
            case platform::FolderChange::Written:
                if (watchedName(event.name)) {
                    schedule_.written(event.name, lookAt(entryOf(event.name)), WatchClock::now());
                }
                break;
            case platform::FolderChange::Gone:
                // Needs no watchedName check: forgetting a name the schedule doesn't hold changes
                // nothing.
                schedule_.gone(event.name);
                break;
            case platform::FolderChange::Lost:
                // Changes went unseen: the folder is looked at as at the start.
                lookAtFolder();
                break;
            // follow returns on this change before calling take.
            case platform::FolderChange::FolderGone:
                break;
        }
    }

    void runSteps() {
        // takeSteps empties the schedule's list, so each step is run at most once.
        for (const WatchStep& step : schedule_.takeSteps()) {
            if (stopped()) {
                return;  // the watch ends: what is still to do is left undone
            }
            const std::string entry = entryOf(step.name);
            if (step.kind == WatchStepKind::ReportIncomplete) {
                observer_.entryIncomplete(entry);
                continue;
            }
            BatchRequest batch;
            batch.entries = {entry};
            batch.outputFolder = request_.outputFolder;
            batch.unit = request_.unit;
            batch.format = request_.format;
            batch.frameTimes = request_.frameTimes;
            batch.lookahead = false;  // one entry: nothing to read ahead
            batch.stop = request_.stop;
            runBatch(batch, observer_);
        }
    }

    const WatchRequest& request_;
    WatchObserver& observer_;
    WatchSchedule schedule_;
};

}  // namespace

std::optional<std::string> watchFolder(const WatchRequest& request, WatchObserver& observer) {
    // Watched before the folder is looked at, so that nothing written meanwhile goes unseen; a
    // file seen both ways has the same stamp and is converted once.
    platform::FolderEvents events(request.folder);
    // Declared after events and so destroyed before it: the callback refers to events. The wake
    // ends a wait in follow, whose loop then sees the stop.
    const StopWake wakeOnStop(request.stop, [&events] { events.wake(); });
    observer.watching();
    Watch watch(request, observer);
    watch.lookAtFolder();
    return watch.follow(events);
}

}  // namespace quenlix
