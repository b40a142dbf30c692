#pragma once

#include <optional>

#include "WindowSurface.h"
#include "batch/BatchEvents.h"

namespace quenlix {

// Shows a batch on the window: "Working..." in the status line while it runs, the progress bar
// (where its value changes) and a repaint before each entry, each failure as it happens (the wrong
// format in a message box, a floating-point fault in the error box, a file that could not be
// opened, read or written in a notice on the window that names the reason), and at the end
// "Ready...", the summary box and the progress bar back at 0.
class WindowBatchReport : public BatchObserver {
  public:
    explicit WindowBatchReport(WindowSurface& surface) : surface_(surface) {}

    void batchStarted(std::size_t entryCount) override;
    void entryStarted(std::size_t index, std::size_t entryCount) override;
    void entryFailed(std::size_t index, const std::string& entry, Failure failure) override;
    void entryConverted(std::size_t index, const std::string& entry,
                        std::optional<EntryNote> note) override;
    void batchFinished(const std::vector<EntryOutcome>& outcomes) override;

  private:
    WindowSurface& surface_;
    std::optional<int> shownProgress_;  // the bar's value as this batch last gave it
};

}  // namespace quenlix
