#include "WindowWatchReport.h"

#include <algorithm>
#include <utility>

#include "outcome/Messages.h"
#include "platform/PathText.h"

namespace quenlix {

namespace {

constexpr const char* kStatusWatching = "Watching...";
constexpr const char* kStatusReady = "Ready...";
constexpr const char* kMessageCaption = "Message";

// The file's name without its folder: the window's title names the folder.
std::string fileName(const std::string& entry) {
    return platform::textFromPath(platform::pathFromText(entry).filename());
}

void forget(std::vector<std::string>& entries, const std::string& entry) {
    entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
}

}  // namespace

void WindowWatchReport::watching() {
    surface_.setStatus(kStatusWatching);
    showProgress(0);
}

void WindowWatchReport::batchStarted(std::size_t /*entryCount*/) {}

void WindowWatchReport::entryStarted(std::size_t /*index*/, std::size_t /*entryCount*/) {}

// Each file is a batch of its own: the bar shows how far the file under way has come.
void WindowWatchReport::entryProgress(std::size_t /*index*/, std::uint64_t done,
                                      std::uint64_t total) {
    showProgress(batchProgressWithin(0, 1, done, total));
}

void WindowWatchReport::entryFailed(std::size_t /*index*/, const std::string& entry,
                                    Failure failure) {
    forget(incomplete_, entry);
    showNotice("Fehler! " + fileName(entry) + ": " + failureText(failure) + "!");
}

void WindowWatchReport::entryConverted(std::size_t /*index*/, const std::string& entry,
                                       std::optional<EntryNote> /*note*/) {
    forget(incomplete_, entry);
    if (listed_.insert(entry).second) {
        surface_.appendEntry(entry);
    }
}

void WindowWatchReport::batchFinished(const std::vector<EntryOutcome>& outcomes) {
    for (const EntryOutcome& outcome : outcomes) {
        keepOutcome(outcome);
    }
    showProgress(0);
}

void WindowWatchReport::entryIncomplete(const std::string& entry) {
    if (std::find(incomplete_.begin(), incomplete_.end(), entry) == incomplete_.end()) {
        incomplete_.push_back(entry);
    }
    showNotice(fileName(entry) + ": unvollständig");
}

void WindowWatchReport::watchEnded(const std::optional<std::string>& reason) {
    // The last notice goes with the watch; the summary keeps what it said.
    surface_.repaintNow();
    surface_.setStatus(kStatusReady);
    surface_.showMessage(watchSummary(lastOutcomes_, incomplete_, reason), kMessageCaption);
    surface_.setProgress(0);
    shownProgress_ = 0;
}

void WindowWatchReport::showProgress(int progress) {
    if (shownProgress_ != progress) {
        surface_.setProgress(progress);
        shownProgress_ = progress;
    }
}

// One notice at a time: the one before is wiped first, so that a shorter text does not leave the
// end of a longer one showing.
void WindowWatchReport::showNotice(const std::string& text) {
    surface_.repaintNow();
    surface_.drawNotice(kNoticeX, kNoticeY, text);
}

void WindowWatchReport::keepOutcome(const EntryOutcome& outcome) {
    const auto [at, first] = outcomeAt_.try_emplace(outcome.entry, lastOutcomes_.size());
    if (first) {
        lastOutcomes_.push_back(outcome);
    } else {
        lastOutcomes_[at->second] = outcome;
    }
}

void watchOnSurface(WatchRequest request, WindowSurface& surface, const StopRequest& stop) {
    WindowWatchReport report(surface);
    request.stop = &stop;
    const std::optional<std::string> reason = watchFolder(request, report);
    report.watchEnded(reason);
}

}  // namespace quenlix
