#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "WindowSurface.h"
#include "platform/WorkProgress.h"
#include "watch/FolderWatch.h"

namespace quenlix {

// Shows a watch of a folder on the window. A watch runs unattended, so nothing of it waits for the
// user until it ends: "Watching..." in the status line while it watches (as the batch's
// "Working...", it fits the label's place at the window's edge; the title names the folder); each
// file converted added to the window's list the first time (a file written again and converted
// again is listed once); the bar moving through a file as it is converted and back at 0 after it; a
// failure, and a file that stayed short, in a notice that names the file, where the buttons do not
// cover it, until the next one (no box, which would hold up the watch). At the end "Ready...", the
// summary box (watchSummary: each file's last outcome, those that stayed short) and the bar at 0.
class WindowWatchReport : public WatchObserver {
  public:
    // Where a notice of the watch goes: between Add and Clear, above the list.
    static constexpr int kNoticeX = 128;
    static constexpr int kNoticeY = 18;

    explicit WindowWatchReport(WindowSurface& surface) : surface_(surface) {}

    void watching() override;
    void batchStarted(std::size_t entryCount) override;
    void entryStarted(std::size_t index, std::size_t entryCount) override;
    void entryProgress(std::size_t index, std::uint64_t done, std::uint64_t total) override;
    void entryFailed(std::size_t index, const std::string& entry, Failure failure) override;
    void entryConverted(std::size_t index, const std::string& entry,
                        std::optional<EntryNote> note) override;
    void batchFinished(const std::vector<EntryOutcome>& outcomes) override;
    void entryIncomplete(const std::string& entry) override;

    // The watch ended: stopped (no reason) or because the folder could no longer be watched.
    void watchEnded(const std::optional<std::string>& reason);

  private:
    void showProgress(int progress);
    void showNotice(const std::string& text);
    void keepOutcome(const EntryOutcome& outcome);

    WindowSurface& surface_;
    std::optional<int> shownProgress_;
    std::set<std::string> listed_;            // the files added to the window's list
    std::vector<EntryOutcome> lastOutcomes_;  // each file's last, in the order first converted
    std::map<std::string, std::size_t> outcomeAt_;  // where each file's is in lastOutcomes_
    std::vector<std::string> incomplete_;           // reported short and not converted since
};

// Watches `request.folder` as the window shows it (WindowWatchReport) until `stop` is requested or
// the folder can no longer be watched; throws std::system_error when it cannot be watched at all.
void watchOnSurface(WatchRequest request, WindowSurface& surface, const StopRequest& stop);

}  // namespace quenlix
